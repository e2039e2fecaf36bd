// Writing keys of an INI file. Stateless; any thread; quiet on failure.
#pragma once

#include <string>
#include <vector>

// Sets `key` in `section` of the INI file at `path` to `value`, creating
// the file when needed and keeping every other section and key.
// Windows: WritePrivateProfileStringW. Linux: SetIniValue (ini_text.h) on
// the file's UTF-8 text, the file replaced atomically. True when written.
bool WriteIniValue(const std::wstring& path, const std::wstring& section, const std::wstring& key,
                   const std::wstring& value);

struct IniValue {
  std::wstring section, key, value;
};

// Sets several keys, in order, as WriteIniValue would one after another,
// but on Linux in one replacement of the file (one flush to the disk, not
// one per key). True when all were written.
bool WriteIniValues(const std::wstring& path, const std::vector<IniValue>& values);
