// The path separator of the platform: the character that joins folder
// names. Folder paths the installer keeps always end in it.
#pragma once

extern const wchar_t kPathSeparator[];  // L"\\" on Windows, L"/" on Linux
extern const wchar_t kPathSeparatorChar;
