// Unpacking the downloaded package archive into the install directory.
//
// Runs on the worker thread; blocks it for the whole extraction. Writes
// only below `installDir`, whatever the archive's names say.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct ExtractResult {
  bool archiveOpened = false;
  int itemCount = 0;
  // Normalised names of file items still not written after the aside retry.
  std::vector<std::wstring> unwritten;

  bool Succeeded() const { return archiveOpened && unwritten.empty(); }
};

// Called once per item with its index and the archive's item count; never
// for an empty archive.
using ExtractProgress = std::function<void(int index, int count)>;

// Extracts every item of the archive at `packagePath` into `installDir`
// (ending in a separator), in archive order:
//  - an item whose name normalises to nothing is skipped (not a failure);
//  - the target is deleted first; when writing fails, the file in the way
//    is moved aside (MoveLockedFileAside) and the item written once more;
//  - items that end up as empty files are written again in a second pass.
// A failure names the items it could not write; the caller decides.
ExtractResult ExtractPackage(const std::wstring& packagePath, const std::wstring& installDir,
                             const ExtractProgress& progress);
