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

// Applies the item's times and attributes to the open `file` (written to
// `path`) and closes it; false when the written data could not be flushed
// or the file not closed. Times: modification (and, where stored, access
// and creation). Windows: the read-only, hidden, system and archive bits,
// set by path once the file is closed (a read-only file takes no times).
// Linux: for an archive made on Unix, the owner's permission bits as
// stored and at most read and execute for group and others (no set-id,
// no sticky bit, never writable by others); a symbolic-link entry,
// written as a plain file, gets 0644. Mode and times are set on the open
// descriptor, never by path.
bool FinishItemFile(ScopedFile file, const std::wstring& path, const ItemMetadata& meta);

// True when FinishItemFile with `wanted` would leave a file otherwise than
// it did with `applied` (other times, permissions or attributes), so that
// a file finished early must be finished again.
bool ItemFinishDiffers(const ItemMetadata& applied, const ItemMetadata& wanted);

// Gives the closed file at `path`, finished with `applied`, what `wanted`
// has otherwise (ItemFinishDiffers): its times, permissions or attributes.
// Only for files of the private staging folder, which nobody else can put
// a link into: Linux sets them by path (a call each for the mode and the
// times, only for what differs); Windows sets the attribute bits by path
// when the times are the same, and otherwise opens the file again and
// finishes it. False when that failed.
bool RefinishItemFile(const std::wstring& path, const ItemMetadata& applied,
                      const ItemMetadata& wanted);

// True when `path` exists and is a symbolic link, or on Windows any
// reparse point (junction, symbolic link, mount point): writing through it
// could land anywhere.
bool IsLinkOrReparsePoint(const std::wstring& path);

// Creates the folder `path` (ending in a separator) with every missing
// parent; true when it exists afterwards as a folder.
bool CreateItemFolder(const std::wstring& path);
