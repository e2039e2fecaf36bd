#include "install/registration/ini_file.h"

#include <optional>
#include <string>

#include "install/registration/ini_text.h"
#include "sys/files.h"
#include "sys/text.h"

bool WriteIniValue(const std::wstring& path, const std::wstring& section, const std::wstring& key,
                   const std::wstring& value) {
  return WriteIniValues(path, {{section, key, value}});
}

bool WriteIniValues(const std::wstring& path, const std::vector<IniValue>& values) {
  // A missing file starts empty; one that is there but cannot be read is
  // never replaced by a copy without its other values.
  std::optional<std::string> read = ReadSmallFile(path);
  if (!read && PathExists(path)) return false;
  std::string content = read.value_or(std::string());
  for (const IniValue& v : values) {
    content = SetIniValue(content, WideToUtf8(v.section), WideToUtf8(v.key), WideToUtf8(v.value));
  }
  return WriteFileDurably(path, content);
}
