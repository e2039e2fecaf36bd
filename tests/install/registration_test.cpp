#include "install/registration/registration.h"

#include <gtest/gtest.h>

#include <string>

#include "install/registration/ini_file.h"
#include "install/registration/previous_install.h"
#include "product/profile.h"
#include "sys/files.h"
#include "sys/os.h"
#include "sys/path.h"
#include "sys/registry.h"
#include "sys/text.h"
#include "tests/test_environment.h"

namespace {

TEST(RegistrationTest, UninstallEntryAndInstallRecord) {
  ScopedTempDir temp;
  InstallContext context;
  // The folder has a blank and a Chinese character that code page 936 holds, so the narrow reads
  // below can be compared with WideToCp936.
  context.installDir = temp.path() + L"Program Files " + L"\u6cf0" + kPathSeparator;
  ASSERT_TRUE(CreateDirectoryTree(context.installDir));
  context.osBits = 64;
  context.setupName = "tazel_12_abc";
  context.setupVersion = context.appVer = "1.0.0.3";
  context.bdvid = "abc";
  context.pos = "12";
  context.machineId = "0123456789abcdef0123456789abcdef";
  context.osName = "win10";
  context.appId = "tazel";

  UninstallDetails details;
  // 5242881 bytes are 5120 KB and one byte, so EstimatedSize must be 5121.
  details.packageBytes = 5 * 1024 * 1024 + 1;  // rounded up to whole KB
  details.installDate = InstallDateFromTimeText("2024-05-06 07:08:09 012");
  EXPECT_EQ(details.installDate, "20240506");
  WriteUninstallEntry(context, details);
  const std::string key = UninstallKeyPath();
  EXPECT_EQ(key, std::string(kUninstallKeyBase) + "TazelTool");
  std::string dir = WideToCp936(context.installDir);
  std::string uninstaller = "\"" + dir + kUninstallerExeA + "\"";
  auto read = [&](const char* name) { return ReadRegistryText(RegistryHive::kCurrentUser, key, name); };
  // A missing number reads as 0xdeadbeef, which none of the expected values equals, so it cannot
  // pass unnoticed.
  auto number = [&](const char* name) {
    return ReadRegistryDword(RegistryHive::kCurrentUser, key, name).value_or(0xdeadbeef);
  };
  EXPECT_EQ(read("DisplayName"), kDisplayNameA);
  EXPECT_EQ(read("UninstallString"), uninstaller);
  EXPECT_EQ(read("DisplayIcon"), dir + kMainExeA);
  EXPECT_EQ(read("DisplayVersion"), kProductVersion);
  EXPECT_EQ(read("Publisher"), kPublisherA);
  EXPECT_EQ(read("InstallLocation"), dir);
  EXPECT_EQ(number("EstimatedSize"), 5u * 1024 + 1);
  EXPECT_EQ(read("InstallDate"), "20240506");
  EXPECT_EQ(number("NoModify"), 1u);
  EXPECT_EQ(number("NoRepair"), 1u);
  EXPECT_EQ(read("QuietUninstallString"), uninstaller + " " + kUninstallerSilentSwitchA);

  // A record the package brought along keeps its own sections.
  std::wstring ini = context.installDir + L"main.ini";
  ASSERT_TRUE(WriteIniValue(ini, L"product", L"skin", L"blue"));
  // This older value has to be gone after the record is written, while skin=blue from the other
  // section has to stay.
  ASSERT_TRUE(WriteIniValue(ini, L"info", L"setup", L"older"));
  WriteInstallRecord(context, "2024-05-06 07:08:09 012");
  context.pos = "13";
  WriteInstallRecord(context, "2024-05-06 07:08:10 000");  // a second run replaces
  // A missing file becomes empty text, so the searches below fail and name the line they miss.
  std::string text = ReadFileBytes(ini).value_or("");
  for (const char* line : {"skin=blue", "InstDt=2024-05-06 07:08:10 000", "setup=tazel_12_abc",
                           "packdt=1.0.0.3", "bdvid=abc", "mid=0123456789abcdef0123456789abcdef",
                           "pos=13", "os=win10", "ver=1.0.0.3", "app=tazel"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
  }
  // Leftovers of the packaged record or of the first run would show as "older" or "pos=12".
  EXPECT_EQ(text.find("older"), std::string::npos);
  EXPECT_EQ(text.find("pos=12"), std::string::npos);
}

TEST(RegistrationTest, PathsCodePage936CannotHoldAreStoredWhole) {
  ScopedTempDir temp;
  const std::string key = UninstallKeyPath();
  auto wide = [&](const char* name) {
    return ReadRegistryWideText(RegistryHive::kCurrentUser, key, name);
  };
  // One character outside the code page is enough to make `narrow` false for the whole path. The
  // emoji in the third folder lies beyond the 16-bit range, where code page 936 has no characters.
  struct Case {
    const wchar_t* folder;
    bool narrow;  // code page 936 holds it: the same bytes as ever
  } cases[] = {
      {L"J\u00f6rg", false},        // o with diaeresis
      {L"caf\u00e9 \u6cf0", true},  // GBK has the pinyin letters
      {L"\u0416\u20ac\U0001F600", false},
      {L"Program Files", true},
  };
  for (const Case& c : cases) {
    InstallContext context;
    context.installDir = temp.path() + c.folder + kPathSeparator;
    context.osBits = 32;
    // Each pass overwrites the same key, so the checks that follow see only this folder's values.
    // The folder itself does not exist yet; writing the entry does not depend on it.
    WriteUninstallEntry(context, UninstallDetails());
    std::wstring uninstall = L"\"" + context.installDir + kUninstallerExe + L"\"";
    EXPECT_EQ(wide("UninstallString"), uninstall) << WideToUtf8(c.folder);
    EXPECT_EQ(wide("DisplayIcon"), context.installDir + kMainExe) << WideToUtf8(c.folder);
    EXPECT_EQ(wide("DisplayName"), kDisplayName);
    // A reinstall finds the folder again, whatever its characters.
    EXPECT_EQ(wide("InstallLocation"), context.installDir) << WideToUtf8(c.folder);
    ASSERT_TRUE(CreateDirectoryTree(context.installDir));
    // The record names this product under app, and it is in place before PreviousInstallDir is
    // asked for the folder.
    ASSERT_TRUE(WriteFileBytes(context.installDir + L"main.ini",
                               std::string("[uinfo]\napp=") + kProductId + "\n"));
    EXPECT_EQ(PreviousInstallDir(), context.installDir) << WideToUtf8(c.folder);
    // The narrow read is compared only where the conversion to code page 936 loses no character.
    if (c.narrow) {
      EXPECT_EQ(ReadRegistryText(RegistryHive::kCurrentUser, key, "UninstallString"),
                "\"" + WideToCp936(context.installDir) + kUninstallerExeA + "\"");
    }
  }
}

TEST(RegistrationTest, ValuesNeverAddLines) {
  ScopedTempDir temp;
  InstallContext context;
  context.installDir = temp.path();
  // Each control character becomes one underscore, so this is stored as
  // "tazel_[uinfo]_mid=forged_" on a single line and opens no section and no key of its own.
  context.setupName = "tazel\n[uinfo]\nmid=forged\r";
  context.pos = "1\x1b";
  WriteInstallRecord(context, "2024-05-06 07:08:09 012");
  std::string text = ReadFileBytes(context.installDir + L"main.ini").value_or("");
  EXPECT_NE(text.find("setup=tazel_[uinfo]_mid=forged_"), std::string::npos) << text;
  EXPECT_NE(text.find("pos=1_"), std::string::npos) << text;
  // With the final \r stored as an underscore, "mid=forged" is not followed by a line end; a match
  // would mean the value had broken into lines.
  EXPECT_EQ(text.find("mid=forged\n"), std::string::npos) << text;
  // Not a folder Windows would make, but the text still must not break.
  context.installDir = temp.path() + L"line\nbreak" + kPathSeparator;
  WriteUninstallEntry(context, UninstallDetails());
  std::wstring value = ReadRegistryWideText(RegistryHive::kCurrentUser, UninstallKeyPath(), "UninstallString");
  EXPECT_EQ(value.find(L'\n'), std::wstring::npos);
  EXPECT_NE(value.find(L"line_break"), std::wstring::npos) << WideToUtf8(value);
}

// The values are written in their order (the Windows registry lists them
// in that order, see registration_test_win.cpp); DisplayIcon is written
// again only when its first write failed.
TEST(RegistrationTest, DisplayIconIsRetriedOnlyWhenItsWriteFailed) {
  InstallContext context;
  context.installDir = L"C:\\Apps\\TazelTool\\";
  for (int failures : {0, 1, 2}) {
    std::vector<std::string> writes;
    // A copy, because the callback counts it down while `failures` is still needed for the
    // expected list.
    int icon_failures = failures;
    WriteUninstallEntry(context, UninstallDetails(),
                        [&](const std::string&, const UninstallValue& value) {
                          writes.push_back(value.name);
                          // Only DisplayIcon writes use up the count, as the name is compared
                          // first. With 1 the first write fails and the retry succeeds; with 2
                          // both fail, and still no third write is expected.
                          return value.name != "DisplayIcon" || icon_failures-- <= 0;
                        });
    std::vector<std::string> expected = {"DisplayName", "UninstallString", "DisplayIcon",
                                         "DisplayVersion", "Publisher", "InstallLocation"};
    // The retry comes after InstallLocation and before the numbers, and it happens once at most.
    if (failures > 0) expected.push_back("DisplayIcon");
    for (const char* name : {"EstimatedSize", "InstallDate", "NoModify", "NoRepair"}) {
      expected.push_back(name);
    }
    // A product without a silent switch gets no quiet command.
    if (kUninstallerSilentSwitchA[0]) expected.push_back("QuietUninstallString");
    EXPECT_EQ(writes, expected) << failures;
  }
  // The date must start in the form 2024-05-06: single-digit months, letters in place of digits
  // and the already joined 20240506 all give an empty text.
  for (const char* bad : {"", "2024-5-6", "20240506", "abcd-ef-gh 00"}) {
    EXPECT_EQ(InstallDateFromTimeText(bad), "") << bad;
  }
}

}  // namespace
