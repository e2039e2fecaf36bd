#include "install/registration/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "install/registration/ini_text.h"
#include "sys/files.h"
#include "sys/text.h"

namespace {

std::string ReadWhole(const std::string& path) {
  std::string content;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return content;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) content.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  return content;
}

}  // namespace

namespace {

// Replaces the file at `native` by `content`: a temporary file beside it,
// flushed, renamed over it, so a reader (or a crash) sees the old file or
// the new one, never a part of either.
bool ReplaceFile(const std::string& native, const std::string& content) {
  std::string temp = native + ".XXXXXX";
  int fd = ::mkostemp(&temp[0], O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, 0644) == 0;
  std::size_t written = 0;
  while (ok && written < content.size()) {
    ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n <= 0) ok = false;
    else written += static_cast<std::size_t>(n);
  }
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok && std::rename(temp.c_str(), native.c_str()) == 0) return true;
  ::unlink(temp.c_str());
  return false;
}

}  // namespace

bool WriteIniValue(const std::wstring& path, const std::wstring& section, const std::wstring& key,
                   const std::wstring& value) {
  return WriteIniValues(path, {{section, key, value}});
}

bool WriteIniValues(const std::wstring& path, const std::vector<IniValue>& values) {
  std::string native = WideToUtf8(path);
  if (native.empty()) return false;
  std::string content = ReadWhole(native);
  for (const IniValue& v : values) {
    content = SetIniValue(content, WideToUtf8(v.section), WideToUtf8(v.key), WideToUtf8(v.value));
  }
  return ReplaceFile(native, content);
}
