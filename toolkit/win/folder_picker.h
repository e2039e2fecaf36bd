// The system's folder chooser (SHBrowseForFolderW with the new dialog style
// and an edit box), modal to `owner`.
//
// Thread: UI thread; initialises COM (apartment) for the call and runs a
// nested message loop while the dialog is open. Returns the folder as the
// shell names it (FileSystemPathOf), or nothing when cancelled or not a file
// system path.
#pragma once

#include "toolkit/win/win_sdk.h"

#include <shtypes.h>

#include <optional>
#include <string>

namespace tk::win {

std::optional<std::wstring> BrowseForFolder(HWND owner, const std::wstring& title);

// The file system path of a shell item, as SHGetPathFromIDListW gives it:
// no trailing backslash, except a drive root, which keeps it ("D:\").
// Nothing for an item that is not a file system folder.
std::optional<std::wstring> FileSystemPathOf(const ITEMIDLIST* item);

}  // namespace tk::win
