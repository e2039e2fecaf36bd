// Making a chain of folders. A file of its own, so a program that needs
// only this links none of the rest of the OS services.
#pragma once

#include <string>

// Creates every missing folder of `path`, from the top down; true when it
// is a folder afterwards (a trailing separator is allowed). Separators are
// '/' on Linux, '\\' and '/' on Windows.
bool CreateDirectoryTree(const std::wstring& path);
// When `file_path` names a folder above the file, creates that folder's
// tree; callers find out about a failure when they open the file.
void CreateFoldersForFile(const std::wstring& file_path);
