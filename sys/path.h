// The path rules of the platform: which characters separate folder names,
// which paths are absolute, how names compare. Every split of a path, and
// every test for a trailing separator, goes through here: on Linux '\\'
// is an ordinary character of a name, on Windows '/' is a separator too.
// Stateless; any thread.
#pragma once

#include <string>

extern const wchar_t kPathSeparator[];  // L"\\" on Windows, L"/" on Linux
extern const wchar_t kPathSeparatorChar;
// Every character the system takes as a separator, for find_last_of and
// the like: L"/" on Linux, L"\\/" on Windows. kPathSeparator is the one
// the installer writes.
extern const wchar_t kPathSeparators[];

// True when `c` separates folder names (one of kPathSeparators).
bool IsPathSeparator(wchar_t c);

// True when `path` ends in a separator.
bool EndsInPathSeparator(const std::wstring& path);

// `path` without its trailing separators; a lone root separator stays.
std::wstring WithoutTrailingSeparators(std::wstring path);

// The same with a drive's root left whole as well: "X:\" stays on
// Windows, where "X:" alone would name the drive's current folder. For
// the paths handed to the system's folder calls.
std::wstring WithoutTrailingSeparatorsKeepingRoot(std::wstring path);

// `path` ending in a separator: kept as it is when it ends in one already
// (a drive root "D:\" gets no second one), else kPathSeparator appended.
// Empty stays empty.
std::wstring WithTrailingSeparator(std::wstring path);

// True when `path` names a folder or file independently of the current
// folder: '/...' on Linux; 'X:\...' or a '\\server\...' share on Windows.
bool IsAbsolutePath(const std::wstring& path);

// `path` taken from the current folder when it is relative (on Windows as
// the system resolves it, "." and ".." included); unchanged when it is
// absolute already or the current folder cannot be read.
std::wstring AbsolutePath(const std::wstring& path);

// True when `a` and `b` are the same path as the file system compares
// names: exactly on Linux, ignoring letter case on Windows. Neither is
// normalised ("C:\A\" and "C:/a/" differ).
bool SamePath(const std::wstring& a, const std::wstring& b);
