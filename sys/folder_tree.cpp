#include "sys/folder_tree.h"

#include "sys/files.h"
#include "sys/path.h"

bool CreateDirectoryTree(const std::wstring& path) {
  if (path.empty()) return false;
  if (IsDirectory(path)) return true;
  const std::size_t separator = path.find_last_of(kPathSeparators);
  if (separator != std::wstring::npos && separator > 0) {
    const std::wstring parent = path.substr(0, separator);
    if (!CreateDirectoryTree(parent)) return false;
  }
  // Made here, or by someone else meanwhile; with a trailing separator the
  // folder is already there.
  return CreateSingleDirectory(path) || IsDirectory(path);
}

void CreateFoldersForFile(const std::wstring& file_path) {
  const std::size_t separator = file_path.find_last_of(kPathSeparators);
  if (separator == std::wstring::npos || separator == 0) return;
  CreateDirectoryTree(file_path.substr(0, separator));
}
