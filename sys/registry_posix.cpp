#include "sys/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "sys/files.h"
#include "sys/native_files_posix.h"
#include "sys/posix_env.h"
#include "sys/text.h"

namespace {

// Percent-encodes every byte outside a small safe set, and the names "."
// and "..", so that a name is always exactly one harmless path component.
std::string EscapeName(const std::string& name) {
  bool all_dots = !name.empty() && name.find_first_not_of('.') == std::string::npos;
  std::string out;
  for (unsigned char c : name) {
    bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '_' || c == ' ' || (c == '.' && !all_dots);
    if (safe) {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string HiveFolder(RegistryHive) { return XdgConfigHome() + "/winreg/HKEY_CURRENT_USER"; }

// Key folders; empty parts (doubled or trailing separators) are skipped
// as the registry does.
std::vector<std::string> KeyParts(const std::string& key_path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : key_path + "\\") {
    if (c == '\\') {
      if (!part.empty()) parts.push_back(EscapeName(part));
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  return parts;
}

// Value files carry a prefix so that they never clash with subkey folders.
std::string ValueFileName(const std::string& value_name) { return "=" + EscapeName(value_name); }

bool MakeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0) return true;
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A value written as Unicode is stored as UTF-8 behind this mark; no code
// page 936 text the installer writes begins with these three bytes.
constexpr char kUnicodeMark[] = "\xEF\xBB\xBF";

bool StartsWithUnicodeMark(const std::string& data) { return data.compare(0, 3, kUnicodeMark) == 0; }

// A REG_DWORD value file: this marker (its leading NUL keeps it out of
// every text read), then the number's four bytes, least significant first.
constexpr char kDwordMarker[] = "\0REG_DWORD";
constexpr std::size_t kDwordMarkerSize = sizeof kDwordMarker - 1;

bool WriteValueBytes(const std::string& key_path, const std::string& value_name,
                     const std::string& bytes);

// The value file's bytes as stored; empty when it is missing, a link or
// unreadable.
std::string ReadValueBytes(RegistryHive hive, const std::string& key_path,
                           const std::string& value_name);

}  // namespace

bool WriteRegistryText(RegistryHive, const std::string& key_path, const std::string& value_name,
                       const std::string& value) {
  // Text up to its first NUL, as a REG_SZ value holds it.
  return WriteValueBytes(key_path, value_name, std::string(value.c_str()));
}

bool WriteRegistryUnicodeText(RegistryHive, const std::string& key_path,
                              const std::string& value_name, const std::wstring& value) {
  return WriteValueBytes(key_path, value_name, kUnicodeMark + WideToUtf8(value));
}

std::string ReadRegistryText(RegistryHive hive, const std::string& key_path,
                             const std::string& value_name) {
  std::string data = ReadValueBytes(hive, key_path, value_name).c_str();
  if (StartsWithUnicodeMark(data)) return WideToCp936(Utf8ToWide(data.substr(3)));
  return data;
}

std::wstring ReadRegistryWideText(RegistryHive hive, const std::string& key_path,
                                  const std::string& value_name) {
  std::string data = ReadValueBytes(hive, key_path, value_name).c_str();
  if (StartsWithUnicodeMark(data)) return Utf8ToWide(data.substr(3));
  return Cp936ToWide(data);
}

namespace {

bool WriteValueBytes(const std::string& key_path, const std::string& value_name,
                     const std::string& text) {
  std::string folder = XdgConfigHome();
  if (!MakeFolder(folder) || !MakeFolder(folder += "/winreg") ||
      !MakeFolder(folder += "/HKEY_CURRENT_USER")) {
    return false;
  }
  for (const std::string& part : KeyParts(key_path)) {
    if (!MakeFolder(folder += "/" + part)) return false;
  }
  return WriteNativeFileDurably(folder + "/" + ValueFileName(value_name), text, 0600);
}

std::string ReadValueBytes(RegistryHive hive, const std::string& key_path,
                           const std::string& value_name) {
  std::string path = HiveFolder(hive);
  for (const std::string& part : KeyParts(key_path)) path += "/" + part;
  path += "/" + ValueFileName(value_name);
  // A link in the store is no value of ours: never followed.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return {};
  ScopedFile file(::fdopen(fd, "rb"));
  if (!file) {
    ::close(fd);
    return {};
  }
  return ReadOpenFile(file.get()).value_or(std::string());
}

}  // namespace

bool WriteRegistryDword(RegistryHive, const std::string& key_path, const std::string& value_name,
                        std::uint32_t value) {
  std::string data(kDwordMarker, kDwordMarkerSize);
  for (int shift = 0; shift < 32; shift += 8) data.push_back(static_cast<char>(value >> shift));
  return WriteValueBytes(key_path, value_name, data);
}

std::optional<std::uint32_t> ReadRegistryDword(RegistryHive hive, const std::string& key_path,
                                               const std::string& value_name) {
  std::string data = ReadValueBytes(hive, key_path, value_name);
  if (data.size() != kDwordMarkerSize + 4 ||
      data.compare(0, kDwordMarkerSize, kDwordMarker, kDwordMarkerSize) != 0) {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(data[kDwordMarkerSize + i]);
  }
  return value;
}
