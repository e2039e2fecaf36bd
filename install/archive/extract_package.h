// Unpacking the downloaded package archive into the install directory.
//
// Runs on the worker thread; blocks it for the whole extraction. Writes
// only below `installDir`, whatever the archive's names say, and never
// through a link, junction or mount point that exists below it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "install/archive/item_error.h"
#include "install/files/installed_files.h"

// One item that is missing or incomplete in the install directory.
struct ItemFailure {
  std::wstring item;  // its normalised name, or "#<index>" when it has none
  ItemError reason = ItemError::kNone;
};

struct ExtractResult {
  bool archiveOpened = false;
  std::int64_t itemCount = 0;
  std::vector<ItemFailure> failures;
  // Sum of the items' uncompressed sizes, as the archive declares them.
  std::uint64_t uncompressedBytes = 0;
  // The progress callback asked to stop; the items after it were not
  // written.
  bool cancelled = false;
  // Set when the volume had too little room for the package: what it needs
  // (RoomNeeded) and what it had. Nothing of the package is left: the
  // extractor writes nothing, the stream removes what it had written.
  bool noRoom = false;
  std::uint64_t roomNeeded = 0;
  std::uint64_t roomAvailable = 0;
  // What was written, relative to `installDir` with '/' separators: each
  // file item with its declared size and CRC, each folder the items make
  // (parents before children).
  InstalledFiles written;

  bool Succeeded() const { return archiveOpened && failures.empty() && !cancelled && !noRoom; }
};

// Called once per item with its index and the archive's item count; never
// for an empty archive. Returning false stops the extraction there.
using ExtractProgress = std::function<bool(std::int64_t index, std::int64_t count)>;

// The room a package needs on the volume it is written to: its declared
// uncompressed total, a block per item for what file systems round up,
// and a little for the lists and the journal of the commit.
std::uint64_t RoomNeeded(std::uint64_t declaredTotal, std::int64_t itemCount);

// Extracts every item of the archive at `packagePath` into `installDir`
// (ending in a separator), in archive order. First the room: when the
// free space of `installDir`'s volume is below RoomNeeded, nothing is
// written (noRoom). Then:
//  - an item whose name normalises to nothing is checked and not written;
//  - an item whose path passes through a link below `installDir` fails,
//    and so does a file item whose target is a folder (left untouched);
//  - the target is deleted first; when it cannot be created, the file in
//    the way is moved aside (MoveLockedFileAside; its second name lies in
//    the package's folder, the run's private folder) and the item written
//    once more; an item whose data is wrong (method,
//    size, CRC, overlap) fails at once;
//  - items that end up as empty files are written again in a second pass.
// A failure names the items it could not write and why; the caller decides.
ExtractResult ExtractPackage(const std::wstring& packagePath, const std::wstring& installDir,
                             const ExtractProgress& progress);

// True when a folder of `name` (normalised) below `installDir` that exists
// already is a link or reparse point. The last part of a file item is left
// out: a link there is deleted and replaced, never followed.
bool PassesThroughLink(const std::wstring& installDir, const std::wstring& name, bool folder);
