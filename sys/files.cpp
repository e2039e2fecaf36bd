#include "sys/files.h"

#include <algorithm>

std::optional<std::string> ReadOpenFile(std::FILE* file, std::size_t most) {
  std::string bytes;
  char buffer[16384];
  while (bytes.size() < most) {
    const std::size_t want = std::min(sizeof buffer, most - bytes.size());
    const std::size_t got = std::fread(buffer, 1, want, file);
    bytes.append(buffer, got);
    if (got < want) break;
  }
  if (std::ferror(file)) return std::nullopt;
  return bytes;
}

std::optional<std::string> ReadSmallFile(const std::wstring& path, std::size_t limit) {
  ScopedFile file = OpenFile(path, "rb");
  if (!file) return std::nullopt;
  // One byte past the limit tells a longer file from one of exactly `limit`.
  const std::size_t most = limit == std::numeric_limits<std::size_t>::max() ? limit : limit + 1;
  std::optional<std::string> bytes = ReadOpenFile(file.get(), most);
  if (!bytes || bytes->size() > limit) return std::nullopt;
  return bytes;
}
