// Removing an installation from its folder: exactly what was installed,
// nothing the user or anybody else put there. Any thread; blocks it for the
// removal; failures are carried in the result.
//
// What goes: the files the record of installed files lists, the product
// files the caller names (its programs and the files the product makes for
// itself; for an installation made before the record existed, these
// alone), main.ini and the record itself, then the folders of those
// files and the folders the record lists once they are empty, and the
// install folder once it is empty. A listed file that is now a link, a
// junction or a folder is left, and so is anything whose path passes
// through a link: nothing is ever removed through one. Folders are only
// ever removed empty, one by one, never with their content.
#pragma once

#include <string>
#include <vector>

struct RemovalResult {
  bool hadRecord = false;             // the record of installed files was read
  std::vector<std::wstring> kept;     // listed files left in place (relative, '/' separators)
  std::vector<std::wstring> foldersLeft;  // folders not empty (or reached through a link), left
  bool folderRemoved = false;         // the install folder itself is gone
};

// Removes the installation in `installDir` (ending in a separator).
// `productFiles`: files (relative, '/' separators) the product is known to
// have in its folder, with or without a record.
// Files that are missing already count as removed.
RemovalResult RemoveInstallation(const std::wstring& installDir,
                                 const std::vector<std::wstring>& productFiles);

// Platform parts. Removes the folder `path` (no trailing separator) only
// when it is empty and is not a link; true when it is gone.
bool RemoveFolderIfEmpty(const std::wstring& path);
