/*
 * Reads and writes registry values through Win32. Writers open the key with CreateKey, which
 * creates it when missing; readers open it with RegOpenKeyExA and so never create one. Either way
 * a ScopedKey closes the handle on every return path. Text readers query twice, first for type and
 * size and then for the data, and a failure comes back as empty, nullopt or false.
 */
#include "sys/registry.h"

#include <windows.h>

#include <vector>

#include "sys/text.h"

namespace {

HKEY RootOf(RegistryHive) { return HKEY_CURRENT_USER; }

// Owns one key handle. The open calls fill it through receive(), which must serve one open per
// object, since a second handle would overwrite the first unclosed. A key that was never opened
// stays null and is not closed.
class ScopedKey {
 public:
  ScopedKey() = default;
  ~ScopedKey() {
    if (key_) RegCloseKey(key_);
  }
  ScopedKey(const ScopedKey&) = delete;
  ScopedKey& operator=(const ScopedKey&) = delete;
  HKEY* receive() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

bool CreateKey(RegistryHive hive, const std::string& key_path, ScopedKey* key) {
  return RegCreateKeyExA(RootOf(hive), key_path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                         KEY_READ | KEY_SET_VALUE, nullptr, key->receive(), nullptr) == ERROR_SUCCESS;
}

bool IsTextType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

}  // namespace

bool WriteRegistryText(RegistryHive hive, const std::string& key_path,
                       const std::string& value_name, const std::string& value) {
  ScopedKey key;
  if (!CreateKey(hive, key_path, &key)) return false;
  // REG_SZ data counts its terminating null, hence the + 1.
  return RegSetValueExA(key.get(), value_name.c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}

std::string ReadRegistryText(RegistryHive hive, const std::string& key_path,
                             const std::string& value_name) {
  ScopedKey key;
  if (RegOpenKeyExA(RootOf(hive), key_path.c_str(), 0, KEY_READ, key.receive()) != ERROR_SUCCESS) {
    return {};
  }
  DWORD type = 0, size = 0;
  if (RegQueryValueExA(key.get(), value_name.c_str(), nullptr, &type, nullptr, &size) !=
          ERROR_SUCCESS ||
      size == 0 || !IsTextType(type)) {
    return {};
  }
  // Registry text may be stored without a terminating null; the extra zero byte ends it whatever
  // was written.
  std::vector<char> buffer(size + 1, '\0');
  if (RegQueryValueExA(key.get(), value_name.c_str(), nullptr, &type,
                       reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS) {
    return {};
  }
  return std::string(buffer.data());
}

bool WriteRegistryUnicodeText(RegistryHive hive, const std::string& key_path,
                              const std::string& value_name, const std::wstring& value) {
  ScopedKey key;
  if (!CreateKey(hive, key_path, &key)) return false;
  std::wstring text(value.c_str());  // up to its first NUL, as REG_SZ holds it
  // The value name is converted from code page 936 so that, on a system with that code page, this
  // wide call and the 8-bit ones reach the same value. The size is in bytes, not characters.
  return RegSetValueExW(key.get(), Cp936ToWide(value_name).c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

std::wstring ReadRegistryWideText(RegistryHive hive, const std::string& key_path,
                                  const std::string& value_name) {
  ScopedKey key;
  if (RegOpenKeyExA(RootOf(hive), key_path.c_str(), 0, KEY_READ, key.receive()) != ERROR_SUCCESS) {
    return {};
  }
  std::wstring name = Cp936ToWide(value_name);
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      size == 0 || !IsTextType(type)) {
    return {};
  }
  // `size` is in bytes and may be odd: 5 bytes give 5 / 2 + 2 = 4 characters, room for the partial
  // one and a closing null.
  std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 2, L'\0');
  if (RegQueryValueExW(key.get(), name.c_str(), nullptr, &type,
                       reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS) {
    return {};
  }
  return std::wstring(buffer.data());
}

bool WriteRegistryDword(RegistryHive hive, const std::string& key_path,
                        const std::string& value_name, std::uint32_t value) {
  ScopedKey key;
  if (!CreateKey(hive, key_path, &key)) return false;
  DWORD data = value;
  return RegSetValueExA(key.get(), value_name.c_str(), 0, REG_DWORD,
                        reinterpret_cast<const BYTE*>(&data), sizeof data) == ERROR_SUCCESS;
}

std::optional<std::uint32_t> ReadRegistryDword(RegistryHive hive, const std::string& key_path,
                                               const std::string& value_name) {
  ScopedKey key;
  if (RegOpenKeyExA(RootOf(hive), key_path.c_str(), 0, KEY_READ, key.receive()) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  DWORD type = 0, data = 0, size = sizeof data;
  // `size` goes in as the room in `data`, so a longer value fails with ERROR_MORE_DATA; the type
  // and size tests turn away the rest, such as a short text.
  if (RegQueryValueExA(key.get(), value_name.c_str(), nullptr, &type,
                       reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof data) {
    return std::nullopt;
  }
  return data;
}
