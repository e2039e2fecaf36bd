// Plain file-system operations on wide paths, shared by the download, the
// extraction and the registration steps. Stateless; any thread. Failures
// are results, never exceptions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using ScopedFile = std::unique_ptr<std::FILE, FileCloser>;

// Opens `path` with a C library mode ("ab+", "rb", "wb" ...). On Linux the
// file is not inherited by programs the installer starts.
ScopedFile OpenFile(const std::wstring& path, const char* mode);

// Opens `path` for appending as a file of the current user's own: created
// readable by that user only when missing, and refused (null) when `path`
// is a link (symbolic link; on Windows any reparse point, junction
// included), has another name as well (a hard link), or is not a regular
// file (of that user, on Linux), so a name placed in the temporary folder
// beforehand never redirects what is written. The link itself is never
// followed: Windows opens it as the reparse point it is and refuses it.
ScopedFile OpenOwnFileForAppend(const std::wstring& path);

// Moves the read position of `file` to `offset` bytes from its start, and
// tells the length of an open file (-1 on failure); 64-bit on every
// platform, so archives beyond 2 GB are read right.
bool SeekFile(std::FILE* file, std::int64_t offset);
std::int64_t QueryOpenFileLength(std::FILE* file);
// Writes out what `file` buffers and cuts it (opened for writing) to
// `length` bytes; false when either fails.
bool TruncateOpenFile(std::FILE* file, std::int64_t length);

// What is left of `file` from its read position, `most` bytes at the most
// (the rest is not read); nothing when reading fails part way, so a read
// error never passes for a shorter file.
std::optional<std::string> ReadOpenFile(std::FILE* file,
                                        std::size_t most = std::numeric_limits<std::size_t>::max());
// The whole of a small file: its bytes when it opens, reads to its end
// without an error and holds at most `limit` of them; nothing otherwise
// (missing, unreadable, longer).
std::optional<std::string> ReadSmallFile(const std::wstring& path,
                                         std::size_t limit = std::numeric_limits<std::size_t>::max());

// Replaces the file at `path` by `bytes` so that a reader, a crash or a
// power cut sees the old content or the new one, never a part of either: a
// temporary file beside `path` (same folder, so same volume), flushed to
// the disk, then renamed over it. The file is writable by its owner and
// readable by everyone (Linux mode 0644; on Windows it takes its folder's
// inherited access). On failure `path` is unchanged and no temporary file
// is left.
bool WriteFileDurably(const std::wstring& path, const std::string& bytes);

// True when something (file or folder) exists at `path`.
bool PathExists(const std::wstring& path);
// True when `path` names an existing folder.
bool IsDirectory(const std::wstring& path);
// Size from the file's directory entry; -1 when it cannot be found (a path
// ending in a separator never names a file).
std::int64_t QueryFileSize(const std::wstring& path);

// The names of the entries in `folder` (files and folders; "." and ".."
// left out), in the order the system lists them; empty when it cannot be
// read.
std::vector<std::wstring> ListFolder(const std::wstring& folder);

// Deletes a file (not a folder); true on success.
bool RemoveFile(const std::wstring& path);
// Creates one folder whose parent exists; true on success.
bool CreateSingleDirectory(const std::wstring& path);

// The C library's rename: the target must not exist on Windows.
bool RenamePath(const std::wstring& from, const std::wstring& to);
// Moves a file, also across volumes where the system allows it.
bool MovePath(const std::wstring& from, const std::wstring& to);
// Asks the system to delete `path` at the next restart. Linux has no such
// facility: it returns false and the file is left to the temp clean-up.
bool ScheduleDeleteAtReboot(const std::wstring& path);

// The narrow form the platform's file calls take: UTF-8 on Linux. (Windows
// callers use the wide path directly.)
std::string NativePath(const std::wstring& path);
