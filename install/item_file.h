// The platform half of writing one archive item to disk: creating the file
// and giving it the item's attributes, permissions and times. Stateless;
// any thread.
#pragma once

#include <cstdint>
#include <string>

#include "sys/files.h"

// What the archive says about an item besides its name and content.
struct ItemMetadata {
  unsigned madeBy = 0;           // high byte of "version made by": 0 DOS, 3 Unix, 10/11 NTFS
  std::uint32_t externalAttributes = 0;  // low byte DOS attributes, high half Unix mode
  std::uint32_t dosDateTime = 0;  // DOS date (high 16 bits) and time, local time
  bool hasUnixTimes = false;      // from the extended timestamp field, UTC seconds
  std::int64_t modifiedUnix = 0;
  std::int64_t accessedUnix = 0;
  std::int64_t createdUnix = 0;
  bool hasAccessed = false;
  bool hasCreated = false;
};

// Creates `path` anew for writing, replacing a file that is there, never
// following a link at `path` and not shared with other openers where the
// system allows it. Null on failure (a file in use, a read-only file on
// Windows, a folder in the way).
ScopedFile CreateItemFile(const std::wstring& path);

// Applies the item's times and attributes to the closed file at `path`:
// modification (and, where stored, access and creation) times; on Windows
// the read-only, hidden, system and archive bits; on Linux the permission
// bits of an archive made on Unix (without set-id and sticky bits; a
// symbolic-link entry, written as a plain file, gets 0644). Best effort.
void ApplyItemMetadata(const std::wstring& path, const ItemMetadata& meta);

// Creates the folder `path` (ending in a separator) with every missing
// parent; true when it exists afterwards as a folder.
bool CreateItemFolder(const std::wstring& path);
