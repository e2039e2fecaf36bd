#include "product/profile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sys/text.h"

namespace {

TEST(ProfileTest, ExecutableNameFollowsTheNarrow64BitName) {
  const ExecutableName plain{L"tazel.exe", "tazel.exe"};
  const ExecutableName both64{L"tazel64.exe", "tazel64.exe"};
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

// What holds for the profile the program was built with, whichever it is
// (-DINSTALLER_PROFILE): each value with a narrow and a wide form is the
// same text in both (the narrow one as code page 936 bytes), and the main
// executable follows the profile's 64-bit name.
TEST(ProfileTest, BuiltProfileIsConsistent) {
  EXPECT_EQ(Cp936ToWide(kProductId), kProductIdW);
  EXPECT_EQ(Cp936ToWide(kDisplayNameA), kDisplayName);
  EXPECT_EQ(Cp936ToWide(kMainExeA), kMainExe);
  EXPECT_EQ(Cp936ToWide(kMainExe64A), kMainExe64);
  EXPECT_EQ(Cp936ToWide(kUninstallerExeA), kUninstallerExe);
  EXPECT_EQ(Cp936ToWide(kUninstallerSilentSwitchA), kUninstallerSilentSwitch);

  EXPECT_STREQ(MainExecutableName(32).narrow, kMainExeA);
  EXPECT_EQ(std::wstring(MainExecutableName(32).wide), kMainExe);
  const bool has64 = kMainExe64A[0] != '\0';
  EXPECT_STREQ(MainExecutableName(64).narrow, has64 ? kMainExe64A : kMainExeA);
  EXPECT_EQ(std::wstring(MainExecutableName(64).wide), has64 ? kMainExe64 : kMainExe);
}

}  // namespace
