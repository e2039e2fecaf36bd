// Replacing a small file so that a reader, a crash or a power cut sees the
// old content or the new one, never a part of either. Stateless; any
// thread; failures are results.
#pragma once

#include <string>

// Writes `bytes` to a temporary file beside `path` (same folder, so same
// volume), flushes it to the disk, then renames it over `path`. The file
// is readable by everyone and writable by its owner. On failure `path` is
// unchanged and no temporary file is left.
bool WriteFileDurably(const std::wstring& path, const std::string& bytes);
