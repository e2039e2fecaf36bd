#include "install/files/installed_files.h"

#include "sys/files.h"
#include "sys/path.h"
#include "sys/text.h"

namespace {

constexpr char kHeader[] = "tazel-installed-files 1";

// A relative path as the record keeps it; see the header for the rules.
std::optional<std::wstring> ParsePath(const std::string& text) {
  if (text.empty() || text.front() == '/') return std::nullopt;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f || c == '\\') return std::nullopt;
  }
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find('/', start);
    std::string segment = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (segment.empty() || segment == "." || segment == "..") return std::nullopt;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::wstring wide = Utf8ToWide(text);
  // Malformed UTF-8 would come back changed: refuse it rather than guess.
  if (WideToUtf8(wide) != text) return std::nullopt;
  return wide;
}

std::optional<std::uint64_t> ParseSize(const std::string& text) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<std::uint32_t> ParseCrc(const std::string& text) {
  if (text.size() != 8) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    std::uint32_t digit;
    if (c >= '0' && c <= '9') digit = static_cast<std::uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<std::uint32_t>(c - 'a' + 10);
    else return std::nullopt;
    value = value << 4 | digit;
  }
  return value;
}

// "F <size> <crc> <path>" without its "F ".
std::optional<InstalledFile> ParseFileLine(const std::string& rest) {
  std::size_t sizeEnd = rest.find(' ');
  if (sizeEnd == std::string::npos) return std::nullopt;
  std::size_t crcEnd = rest.find(' ', sizeEnd + 1);
  if (crcEnd == std::string::npos) return std::nullopt;
  auto size = ParseSize(rest.substr(0, sizeEnd));
  auto crc = ParseCrc(rest.substr(sizeEnd + 1, crcEnd - sizeEnd - 1));
  auto path = ParsePath(rest.substr(crcEnd + 1));
  if (!size || !crc || !path) return std::nullopt;
  return InstalledFile{*path, *size, *crc};
}

}  // namespace

std::wstring RecordPath(std::wstring name) {
  for (wchar_t& c : name) {
    if (c == kPathSeparatorChar) c = L'/';
  }
  while (!name.empty() && name.back() == L'/') name.pop_back();
  return name;
}

std::vector<std::wstring> RecordFoldersOf(const std::wstring& path, bool folder) {
  std::vector<std::wstring> folders;
  const std::size_t last = folder ? path.size() : path.rfind(L'/');
  if (last == std::wstring::npos) return folders;
  for (std::size_t at = path.find(L'/');; at = path.find(L'/', at + 1)) {
    std::wstring parent = path.substr(0, std::min(at, last));
    if (!parent.empty()) folders.push_back(std::move(parent));
    if (at == std::wstring::npos || at >= last) break;
  }
  return folders;
}

std::wstring NativeRelativePath(const std::wstring& recordPath) {
  std::wstring path = recordPath;
  for (wchar_t& c : path) {
    if (c == L'/') c = kPathSeparatorChar;
  }
  return path;
}

std::string FormatInstalledFiles(const InstalledFiles& record) {
  std::string text = kHeader;
  text += '\n';
  for (const std::wstring& folder : record.folders) {
    text += "D " + WideToUtf8(folder) + '\n';
  }
  for (const InstalledFile& file : record.files) {
    text += FormatText("F %llu %08x ", static_cast<unsigned long long>(file.size),
                       static_cast<unsigned>(file.crc32));
    text += WideToUtf8(file.path) + '\n';
  }
  return text;
}

std::optional<InstalledFiles> ParseInstalledFiles(const std::string& text) {
  // A record cut off by a crash lacks its last line end.
  if (text.empty() || text.back() != '\n') return std::nullopt;
  InstalledFiles record;
  std::size_t start = 0;
  bool first = true;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (first) {
      if (line != kHeader) return std::nullopt;
      first = false;
    } else if (line.compare(0, 2, "D ") == 0) {
      auto path = ParsePath(line.substr(2));
      if (!path) return std::nullopt;
      record.folders.push_back(*path);
    } else if (line.compare(0, 2, "F ") == 0) {
      auto file = ParseFileLine(line.substr(2));
      if (!file) return std::nullopt;
      record.files.push_back(*file);
    } else {
      return std::nullopt;
    }
  }
  return record;
}

std::optional<InstalledFiles> ReadInstalledFiles(const std::wstring& installDir) {
  std::optional<std::string> text = ReadSmallFile(installDir + kInstalledFilesName);
  if (!text) return std::nullopt;
  return ParseInstalledFiles(*text);
}

bool WriteInstalledFiles(const std::wstring& installDir, const InstalledFiles& record) {
  std::string text = FormatInstalledFiles(record);
  // Never store a record the next run would throw away.
  if (!ParseInstalledFiles(text)) return false;
  return WriteFileDurably(installDir + kInstalledFilesName, text);
}
