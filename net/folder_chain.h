// Creation of the folders a file path needs before the file is opened.
#pragma once

#include <string>

// Makes `folder` and every missing folder above it. True when `folder` is a
// folder afterwards; false when a level cannot be made or the path has no
// separator ('\' or '/') left to climb.
bool CreateFolderChain(const std::wstring& folder);

// When `file_path` contains a separator, creates the folder chain up to its
// last one; the result is ignored by the callers, who find out on opening.
void CreateFoldersForFile(const std::wstring& file_path);
