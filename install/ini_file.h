// Writing one key of an INI file. Stateless; any thread; quiet on failure.
#pragma once

#include <string>

// Sets `key` in `section` of the INI file at `path` to `value`, creating
// the file when needed and keeping every other section and key.
// Windows: WritePrivateProfileStringW. Linux: SetIniValue (ini_text.h) on
// the file's UTF-8 text, the file replaced atomically. True when written.
bool WriteIniValue(const std::wstring& path, const std::wstring& section, const std::wstring& key,
                   const std::wstring& value);
