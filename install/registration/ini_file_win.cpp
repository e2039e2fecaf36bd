#include "install/registration/ini_file.h"

#include <windows.h>

bool WriteIniValue(const std::wstring& path, const std::wstring& section, const std::wstring& key,
                   const std::wstring& value) {
  return WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), path.c_str()) !=
         FALSE;
}

bool WriteIniValues(const std::wstring& path, const std::vector<IniValue>& values) {
  bool ok = true;
  for (const IniValue& v : values) ok = WriteIniValue(path, v.section, v.key, v.value) && ok;
  return ok;
}
