// The record of installed files: which files and folders the installer put
// into the install folder, kept beside main.ini so that the next upgrade
// can tell which files of the previous version the new package no longer
// has. Pure functions except Read/Write; every function any thread; failures
// are values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One item the installer put into the install folder.
struct InstalledFile {
  std::wstring path;        // relative to the install folder, '/' separators, no leading '/'
  std::uint64_t size = 0;   // bytes
  std::uint32_t crc32 = 0;  // from the archive
};

struct InstalledFiles {
  std::vector<InstalledFile> files;   // in archive order
  std::vector<std::wstring> folders;  // relative folders the package creates (no trailing '/'), parents before children
};

// `name`, relative to the install folder in this system's separators, as
// the record keeps it: '/' between parts, no trailing separator.
std::wstring RecordPath(std::wstring name);
// The other way: a record path ('/' separators) as a path of this system.
std::wstring NativeRelativePath(const std::wstring& recordPath);
// The folders on the way to the item at record path `path`, parents first:
// every folder above a file, and for a folder item the folder itself too
// ("a/b/c" as a file: "a", "a/b"). The record lists each folder a package
// makes this way.
std::vector<std::wstring> RecordFoldersOf(const std::wstring& path, bool folder);

// Name of the record, beside main.ini in the install folder.
inline constexpr wchar_t kInstalledFilesName[] = L"installed_files.lst";

// Parses the record in `installDir` (ends in a separator); nullopt when
// missing, unreadable, or malformed (any bad line => nullopt).
std::optional<InstalledFiles> ReadInstalledFiles(const std::wstring& installDir);

// Text form (UTF-8, LF line ends): the line "tazel-installed-files 1";
// then "D <path>" per folder and "F <size> <crc32 as 8 lowercase hex>
// <path>" per file, folders first. The path is the rest of the line; it
// may hold blanks but never control characters, a leading '/', '\', an
// empty segment or a "." / ".." segment. Parse rejects the whole text for
// one bad line, a missing header or a missing final line end (a cut-off
// record). Format writes what it is given; paths that break these rules
// make text that Parse rejects.
std::string FormatInstalledFiles(const InstalledFiles& record);
std::optional<InstalledFiles> ParseInstalledFiles(const std::string& text);

// Writes the record atomically (temporary file in the same folder,
// flushed, then renamed over); false on failure or when a path breaks the
// rules above (nothing is written then).
bool WriteInstalledFiles(const std::wstring& installDir, const InstalledFiles& record);
