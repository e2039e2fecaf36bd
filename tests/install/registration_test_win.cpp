// The uninstall entry as the system's list of installed programs reads it.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "install/registration/registration.h"
#include "sys/registry.h"
#include "tests/test_environment.h"

namespace {

// The value names and their types, as the system's list reads them.
std::map<std::string, DWORD> ValueTypes(const std::string& key_path) {
  std::map<std::string, DWORD> types;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, key_path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return types;
  }
  for (DWORD i = 0;; ++i) {
    char name[256];
    DWORD size = sizeof name, type = 0;
    if (RegEnumValueA(key, i, name, &size, nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS) break;
    types[std::string(name, size)] = type;
  }
  RegCloseKey(key);
  return types;
}

// The order of writing is checked on the writes themselves (Wine lists a
// key's values sorted by name); here what the real registry holds: every
// value, the numbers as REG_DWORD, nothing else.
TEST(RegistrationTestWin, ValuesAndTheirTypes) {
  ScopedTempDir temp;
  InstallContext context;
  context.installDir = temp.path();
  RegDeleteTreeA(HKEY_CURRENT_USER, UninstallKeyPath().c_str());
  WriteUninstallEntry(context, UninstallDetails{4096, "20240506"});
  EXPECT_EQ(ValueTypes(UninstallKeyPath()),
            (std::map<std::string, DWORD>{
                {"DisplayName", REG_SZ}, {"UninstallString", REG_SZ}, {"DisplayIcon", REG_SZ},
                {"DisplayVersion", REG_SZ}, {"Publisher", REG_SZ}, {"InstallLocation", REG_SZ},
                {"EstimatedSize", REG_DWORD}, {"InstallDate", REG_SZ}, {"NoModify", REG_DWORD},
                {"NoRepair", REG_DWORD}, {"QuietUninstallString", REG_SZ}}));
  EXPECT_EQ(ReadRegistryDword(RegistryHive::kCurrentUser, UninstallKeyPath(), "EstimatedSize"), 4u);
  // A number is no text to the text reads.
  EXPECT_EQ(ReadRegistryText(RegistryHive::kCurrentUser, UninstallKeyPath(), "NoModify"), "");
}

}  // namespace
