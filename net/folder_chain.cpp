/*
 * Climbs a path until it meets an existing folder, then creates the missing levels on the way back
 * down.
 */
#include "net/folder_chain.h"

#include "sys/files.h"

bool CreateFolderChain(const std::wstring& folder) {
  if (IsDirectory(folder)) return true;
  std::size_t separator = folder.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return false;
  std::wstring parent = folder.substr(0, separator);
  // With only x present, x/y/z recurses once to make x/y, since a folder needs its parent first.
  if (!IsDirectory(parent) && !CreateFolderChain(parent)) return false;
  return CreateSingleDirectory(folder);
}

void CreateFoldersForFile(const std::wstring& file_path) {
  std::size_t separator = file_path.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return;
  CreateFolderChain(file_path.substr(0, separator));
}
