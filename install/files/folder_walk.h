// The rule every step that acts inside an install folder walks by: the way
// from the folder down to one of its items passes only plain folders. A
// link, a junction, a mount point or anything else that would lead the
// walk out of the folder ends it, and what lies behind is never touched.
// The uninstaller and the upgrade's transaction share it. Stateless; any
// thread; verdicts, never exceptions.
#pragma once

#include <string>

enum class Way {
  kOpen,     // every folder on the way is a plain folder
  kMissing,  // one of them is missing (the item is not there either)
  kBlocked,  // one of them is a link or not a folder: the item may be anything anywhere
};

// The folders between `folder` (ending in a separator; itself included)
// and the item `relative` ('/' separators), the item itself not judged.
Way WayTo(const std::wstring& folder, const std::wstring& relative);

// True when `path` (no trailing separator) exists and the system resolves
// it to somewhere other than its parent's place plus its name: a link the
// system keeps without marking it as one (Wine keeps junctions as the
// host's links). Linux: false (lstat sees every link).
bool LeadsElsewhere(const std::wstring& path);
