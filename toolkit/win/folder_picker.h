// The system's folder chooser (SHBrowseForFolderW with the new dialog style
// and an edit box), modal to `owner`.
//
// Thread: UI thread; initialises COM (apartment) for the call and runs a
// nested message loop while the dialog is open. Returns the folder without
// a trailing backslash, or nothing when cancelled or not a file system path.
#pragma once

#include "toolkit/win/win_sdk.h"

#include <optional>
#include <string>

namespace tk::win {

std::optional<std::wstring> BrowseForFolder(HWND owner, const std::wstring& title);

}  // namespace tk::win
