#include "sys/registry.h"

#include <windows.h>

#include <vector>

namespace {

HKEY RootOf(RegistryHive) { return HKEY_CURRENT_USER; }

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

}  // namespace

bool WriteRegistryText(RegistryHive hive, const std::string& key_path,
                       const std::string& value_name, const std::string& value) {
  ScopedKey key;
  if (RegCreateKeyExA(RootOf(hive), key_path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_READ | KEY_SET_VALUE, nullptr, key.receive(), nullptr) != ERROR_SUCCESS) {
    return false;
  }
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
      size == 0) {
    return {};
  }
  std::vector<char> buffer(size + 1, '\0');
  if (RegQueryValueExA(key.get(), value_name.c_str(), nullptr, &type,
                       reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS) {
    return {};
  }
  return std::string(buffer.data());
}
