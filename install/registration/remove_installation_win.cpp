#include <windows.h>

#include "install/registration/remove_installation.h"

bool RemoveFolderIfEmpty(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return false;
  }
  // RemoveDirectoryW removes only an empty folder (a junction it would
  // remove itself, but none gets here).
  return RemoveDirectoryW(path.c_str()) != 0;
}
