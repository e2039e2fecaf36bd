// The Linux registry store: where values land, and that no name reaches
// outside the store.
#include <dirent.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "sys/registry.h"
#include "sys/text.h"
#include "tests/test_environment.h"

namespace {

namespace fs = std::filesystem;

TEST(RegistryStoreTest, KeysAreFoldersAndValuesAreFiles) {
  ScopedTempDir config;
  std::string root = WideToUtf8(config.path());
  ScopedEnv env("XDG_CONFIG_HOME", root);
  ASSERT_TRUE(WriteRegistryText(RegistryHive::kCurrentUser, "Software\\QMRTLX", "mn", "abc"));
  // Each part of the key between backslashes becomes a folder of its own below the hive's folder.
  fs::path key = fs::path(root) / "winreg" / "HKEY_CURRENT_USER" / "Software" / "QMRTLX";
  EXPECT_TRUE(fs::is_directory(key));
  // The value's file is its name with '=' in front, and it holds the text's bare bytes.
  EXPECT_EQ(ReadFileBytes(Utf8ToWide((key / "=mn").string())).value_or(""), "abc");
}

TEST(RegistryStoreTest, HostileNamesStayInsideTheStore) {
  ScopedTempDir config;
  std::string root = WideToUtf8(config.path());
  ScopedEnv env("XDG_CONFIG_HOME", root + "cfg");
  const char* keys[] = {"..\\..\\..\\escape", "Software/../../escape", "\\\\..\\.", "a\\..\\..\\b"};
  for (const char* key : keys) {
    ASSERT_TRUE(WriteRegistryText(RegistryHive::kCurrentUser, key, "../../value", "v")) << key;
    EXPECT_EQ(ReadRegistryText(RegistryHive::kCurrentUser, key, "../../value"), "v") << key;
  }
  // Everything written lies below the store; nothing else appeared.
  std::string store = root + "cfg/winreg/HKEY_CURRENT_USER";
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string path = entry.path().string();
    bool inside = path.compare(0, store.size(), store) == 0 || store.compare(0, path.size(), path) == 0;
    EXPECT_TRUE(inside) << path;
    // Every file is the value file itself: no temporary file is left.
    if (entry.is_regular_file()) {
      EXPECT_EQ(entry.path().filename(), "=..%2F..%2Fvalue") << path;
    }
  }
}

}  // namespace
