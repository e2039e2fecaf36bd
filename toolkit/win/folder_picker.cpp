/*
 * Shows the shell's folder dialog and turns the chosen item list into a path, which is copied out
 * before the list is freed.
 */
#include "toolkit/win/folder_picker.h"

#include <shlobj.h>

#include <memory>

#include "toolkit/win/win_handles.h"

namespace tk::win {
namespace {

struct ItemListDeleter {
  void operator()(ITEMIDLIST* item) const { ::CoTaskMemFree(item); }
};

// BIF_NEWDIALOGSTYLE | BIF_EDITBOX.
constexpr UINT kBrowseFlags = 0x50;

}  // namespace

std::optional<std::wstring> BrowseForFolder(HWND owner, const std::wstring& title) {
  // Declared first and so destroyed last: the item list is freed while this scope is still open.
  ComScope com;
  BROWSEINFOW info{};
  info.hwndOwner = owner;
  info.lpszTitle = title.c_str();
  info.ulFlags = kBrowseFlags;
  std::unique_ptr<ITEMIDLIST, ItemListDeleter> item(::SHBrowseForFolderW(&info));
  if (!item) return std::nullopt;
  return FileSystemPathOf(item.get());
}

std::optional<std::wstring> FileSystemPathOf(const ITEMIDLIST* item) {
  wchar_t path[MAX_PATH] = {};
  // An empty path counts as no path, even when the call succeeds.
  if (!item || !::SHGetPathFromIDListW(item, path) || !path[0]) return std::nullopt;
  return std::wstring(path);
}

}  // namespace tk::win
