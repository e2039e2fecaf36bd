// The path separator of the platform: the character that joins folder
// names. Folder paths the installer keeps always end in it.
#pragma once

#include <string>

extern const wchar_t kPathSeparator[];  // L"\\" on Windows, L"/" on Linux
extern const wchar_t kPathSeparatorChar;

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
