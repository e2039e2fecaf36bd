/*
 * Checks how the executable name is chosen from the bit count and the optional 64-bit name, then
 * pins the values of the built-in profile's constants.
 */
#include "app/profile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sys/text.h"

namespace {

TEST(ProfileTest, ExecutableNameFollowsTheNarrow64BitName) {
  const ExecutableName plain{L"tazel.exe", "tazel.exe"};
  const ExecutableName both64{L"tazel64.exe", "tazel64.exe"};
  // Without a narrow 64-bit name the wide one is ignored too, so both forms fall back to the plain
  // name and cannot name different files.
  const ExecutableName wide_only64{L"tazel64.exe", ""};
  struct Case {
    int bits;
    ExecutableName wide64;
    const char* expected;
  } cases[] = {
      {64, {L"", ""}, "tazel.exe"}, {32, {L"", ""}, "tazel.exe"},
      {64, both64, "tazel64.exe"},  {32, both64, "tazel.exe"},
      {64, wide_only64, "tazel.exe"}, {32, wide_only64, "tazel.exe"},
  };
  for (const Case& c : cases) {
    ExecutableName chosen = ChooseExecutableName(c.bits, plain, c.wide64);
    EXPECT_STREQ(chosen.narrow, c.expected) << c.bits;
    EXPECT_EQ(WideToUtf8(chosen.wide), c.expected) << c.bits;
  }
}

TEST(ProfileTest, BuiltInProfileValues) {
  // The default profile has no separate 64-bit executable.
  EXPECT_STREQ(MainExecutableName(64).narrow, kMainExeA);
  EXPECT_STREQ(MainExecutableName(32).narrow, kMainExeA);
  // Narrow Chinese constants are code page 936 bytes of the wide ones.
  EXPECT_EQ(Cp936ToWide(kDisplayNameA), kDisplayName);
  EXPECT_EQ(std::strlen(kSignText), 17u);
  EXPECT_EQ(std::strlen(kUninstallKeyBase), 52u);
  // The last match must start where a suffix would: in a 60-character URL, this 21-character path
  // has to be found at 39.
  EXPECT_EQ(std::string(kPackageUrl).rfind("/dl/tazel/package.zip"),
            std::strlen(kPackageUrl) - std::strlen("/dl/tazel/package.zip"));
  EXPECT_EQ(kResolverList.size(), 9u);
}

}  // namespace
