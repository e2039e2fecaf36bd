/*
 * Checks the registry calls by writing values under the current user and reading them back, with
 * the same expectations whatever store lies behind them. Text and numbers share one set of value
 * names, so the tests also cover what a read of the other kind returns. A failed text read shows
 * as empty text, a failed number read as an empty optional.
 */
#include "sys/registry.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "sys/text.h"
#include "tests/test_environment.h"

namespace {

// Each test works below a key of its own, so runs never see each other.
std::string FreshKey() {
  // A random number in the key keeps values left by an earlier run out of the way, as the tests do
  // not delete their keys.
  std::random_device random;
  return "Software\\InstallerTests\\run" + std::to_string(random());
}

TEST(RegistryTest, WriteReadReplace) {
  std::string key = FreshKey();
  // A key that was never written reads as empty text, just like a value stored empty, so a caller
  // cannot tell these apart.
  EXPECT_EQ(ReadRegistryText(RegistryHive::kCurrentUser, key, "mn"), "");
  ASSERT_TRUE(WriteRegistryText(RegistryHive::kCurrentUser, key, "mn", "abc"));
  EXPECT_EQ(ReadRegistryText(RegistryHive::kCurrentUser, key, "mn"), "abc");
  ASSERT_TRUE(WriteRegistryText(RegistryHive::kCurrentUser, key, "mn", "second"));
  EXPECT_EQ(ReadRegistryText(RegistryHive::kCurrentUser, key, "mn"), "second");
  EXPECT_EQ(ReadRegistryText(RegistryHive::kCurrentUser, key, "other"), "");
  EXPECT_EQ(ReadRegistryText(RegistryHive::kCurrentUser, key + "\\missing", "mn"), "");
}

TEST(RegistryTest, Cp936ValuesKeepTheirText) {
  std::string key = FreshKey();
  // The text calls take narrow bytes, so the caller converts on both sides. These six characters
  // become 12 bytes in code page 936, and all must come back unchanged.
  std::string display = WideToCp936(L"\u6cf0\u6cfd\u6587\u5b57\u8bc6\u522b");
  ASSERT_TRUE(WriteRegistryText(RegistryHive::kCurrentUser, key, "DisplayName", display));
  EXPECT_EQ(Cp936ToWide(ReadRegistryText(RegistryHive::kCurrentUser, key, "DisplayName")),
            L"\u6cf0\u6cfd\u6587\u5b57\u8bc6\u522b");
}

TEST(RegistryTest, EmptyValueReadsAsEmpty) {
  std::string key = FreshKey();
  ASSERT_TRUE(WriteRegistryText(RegistryHive::kCurrentUser, key, "mn", ""));
  EXPECT_EQ(ReadRegistryText(RegistryHive::kCurrentUser, key, "mn"), "");
}

TEST(RegistryTest, DwordValuesAreNotText) {
  std::string key = FreshKey();
  EXPECT_FALSE(ReadRegistryDword(RegistryHive::kCurrentUser, key, "NoModify"));
  // 0 is among the values because a stored zero must differ from a missing value, and 0xffffffff
  // because all 32 bits must survive.
  for (std::uint32_t value : {1u, 0u, 0x12345678u, 0xffffffffu}) {
    ASSERT_TRUE(WriteRegistryDword(RegistryHive::kCurrentUser, key, "NoModify", value));
    EXPECT_EQ(ReadRegistryDword(RegistryHive::kCurrentUser, key, "NoModify"), value);
    EXPECT_EQ(ReadRegistryText(RegistryHive::kCurrentUser, key, "NoModify"), "");
  }
  // A text value replaces the number and is no number itself.
  ASSERT_TRUE(WriteRegistryText(RegistryHive::kCurrentUser, key, "NoModify", "1"));
  EXPECT_FALSE(ReadRegistryDword(RegistryHive::kCurrentUser, key, "NoModify"));
  EXPECT_EQ(ReadRegistryText(RegistryHive::kCurrentUser, key, "NoModify"), "1");
}

}  // namespace
