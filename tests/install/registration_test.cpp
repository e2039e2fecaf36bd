#include "install/registration.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/profile.h"
#include "install/ini_file.h"
#include "install/ini_text.h"
#include "install/post_install.h"
#include "install/previous_install.h"
#include "install/shortcuts.h"
#include "sys/files.h"
#include "sys/os.h"
#include "sys/path.h"
#include "sys/registry.h"
#include "sys/text.h"
#include "tests/test_environment.h"

namespace {

TEST(IniTextTest, EditsLikeTheProfileStringCall) {
  struct Case {
    const char* before;
    const char* section;
    const char* key;
    const char* after;
  } cases[] = {
      {"", "info", "setup", "[info]\nsetup=v\n"},
      {"[info]\nsetup=old\n", "info", "setup", "[info]\nsetup=v\n"},
      {"[INFO]\n SETUP = old\nx=1\n", "info", "setup", "[INFO]\nsetup=v\nx=1\n"},
      {"[info]\na=1\n\n[other]\nb=2\n", "info", "setup", "[info]\na=1\nsetup=v\n\n[other]\nb=2\n"},
      {"[other]\nsetup=keep\n", "info", "setup", "[other]\nsetup=keep\n[info]\nsetup=v\n"},
      {"; note\n[info]\r\nx=1\r\n", "info", "setup", "; note\r\n[info]\r\nx=1\r\nsetup=v\r\n"},
      {"\xEF\xBB\xBF[info]\nsetup=old", "info", "setup", "\xEF\xBB\xBF[info]\nsetup=v\n"},
      {"[info]\n;setup=comment\n", "info", "setup", "[info]\n;setup=comment\nsetup=v\n"},
      // Stray carriage returns before the end: no "\r\n" appears in a "\n" file.
      {"[info]\r\r", "info", "setup", "[info]\nsetup=v\n"},
      {"[info]\r\r\nx=1\r\n", "info", "setup", "[info]\r\nx=1\r\nsetup=v\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SetIniValue(c.before, c.section, c.key, "v"), c.after) << c.before;
    // Setting the same value again changes nothing.
    EXPECT_EQ(SetIniValue(c.after, c.section, c.key, "v"), c.after) << c.before;
  }
}

TEST(RegistrationTest, UninstallEntryAndInstallRecord) {
  ScopedTempDir temp;
  InstallContext context;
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
  details.packageBytes = 5 * 1024 * 1024 + 1;  // rounded up to whole KB
  details.installDate = InstallDateFromTimeText("2024-05-06 07:08:09 012");
  EXPECT_EQ(details.installDate, "20240506");
  WriteUninstallEntry(context, details);
  const std::string key = UninstallKeyPath();
  EXPECT_EQ(key, std::string(kUninstallKeyBase) + "TazelTool");
  std::string dir = WideToCp936(context.installDir);
  std::string uninstaller = "\"" + dir + kUninstallerExeA + "\"";
  auto read = [&](const char* name) { return ReadRegistryText(RegistryHive::kCurrentUser, key, name); };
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
  ASSERT_TRUE(WriteIniValue(ini, L"info", L"setup", L"older"));
  WriteInstallRecord(context, "2024-05-06 07:08:09 012");
  context.pos = "13";
  WriteInstallRecord(context, "2024-05-06 07:08:10 000");  // a second run replaces
  std::string text = ReadFileBytes(ini).value_or("");
  for (const char* line : {"skin=blue", "InstDt=2024-05-06 07:08:10 000", "setup=tazel_12_abc",
                           "packdt=1.0.0.3", "bdvid=abc", "mid=0123456789abcdef0123456789abcdef",
                           "pos=13", "os=win10", "ver=1.0.0.3", "app=tazel"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
  }
  EXPECT_EQ(text.find("older"), std::string::npos);
  EXPECT_EQ(text.find("pos=12"), std::string::npos);
}

TEST(RegistrationTest, PathsCodePage936CannotHoldAreStoredWhole) {
  ScopedTempDir temp;
  const std::string key = UninstallKeyPath();
  auto wide = [&](const char* name) {
    return ReadRegistryWideText(RegistryHive::kCurrentUser, key, name);
  };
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
    WriteUninstallEntry(context, UninstallDetails());
    std::wstring uninstall = L"\"" + context.installDir + kUninstallerExe + L"\"";
    EXPECT_EQ(wide("UninstallString"), uninstall) << WideToUtf8(c.folder);
    EXPECT_EQ(wide("DisplayIcon"), context.installDir + kMainExe) << WideToUtf8(c.folder);
    EXPECT_EQ(wide("DisplayName"), kDisplayName);
    // A reinstall finds the folder again, whatever its characters.
    EXPECT_EQ(wide("InstallLocation"), context.installDir) << WideToUtf8(c.folder);
    ASSERT_TRUE(CreateDirectoryTree(context.installDir));
    ASSERT_TRUE(WriteFileBytes(context.installDir + L"main.ini",
                               std::string("[uinfo]\napp=") + kProductId + "\n"));
    EXPECT_EQ(PreviousInstallDir(), context.installDir) << WideToUtf8(c.folder);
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
  context.setupName = "tazel\n[uinfo]\nmid=forged\r";
  context.pos = "1\x1b";
  WriteInstallRecord(context, "2024-05-06 07:08:09 012");
  std::string text = ReadFileBytes(context.installDir + L"main.ini").value_or("");
  EXPECT_NE(text.find("setup=tazel_[uinfo]_mid=forged_"), std::string::npos) << text;
  EXPECT_NE(text.find("pos=1_"), std::string::npos) << text;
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
    int icon_failures = failures;
    WriteUninstallEntry(context, UninstallDetails(),
                        [&](const std::string&, const UninstallValue& value) {
                          writes.push_back(value.name);
                          return value.name != "DisplayIcon" || icon_failures-- <= 0;
                        });
    std::vector<std::string> expected = {"DisplayName", "UninstallString", "DisplayIcon",
                                         "DisplayVersion", "Publisher", "InstallLocation"};
    if (failures > 0) expected.push_back("DisplayIcon");
    for (const char* name : {"EstimatedSize", "InstallDate", "NoModify", "NoRepair"}) {
      expected.push_back(name);
    }
    if (kUninstallerSilentSwitchA[0]) expected.push_back("QuietUninstallString");
    EXPECT_EQ(writes, expected) << failures;
  }
  for (const char* bad : {"", "2024-5-6", "20240506", "abcd-ef-gh 00"}) {
    EXPECT_EQ(InstallDateFromTimeText(bad), "") << bad;
  }
}

TEST(PreviousInstallTest, FolderFromTheEntry) {
  ScopedTempDir temp;
  const std::wstring sep = kPathSeparator;
  const std::wstring dir = temp.path() + L"Apps \u6cf0" + sep;  // absolute on both systems
  const std::wstring& d = dir;
  const std::wstring no_sep = d.substr(0, d.size() - 1);
  struct Case {
    std::wstring location, uninstall;
    std::wstring expected;
  } cases[] = {
      {d, L"\"" + d + L"uninst\"", dir},
      {no_sep, L"", dir},                            // a location without its separator
      {L"", L"\"" + d + L"uninst.exe\" /S", dir},  // earlier entries: the uninstaller's folder
      {L"", d + L"uninst.exe", dir},                 // the earliest: unquoted
      {L"", L"", L""},
      {L"relative" + sep, L"", L""},
      {L"", L"uninst.exe", L""},
      {L"", L"\"" + d + L"uninst", L""},  // unbalanced quote
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InstallDirFromEntry(c.location, c.uninstall), c.expected)
        << WideToUtf8(c.location) << " | " << WideToUtf8(c.uninstall);
  }
}

TEST(ShortcutTest, MadeAndReplacedInTheirFolders) {
  ScopedTempDir temp;
  InstallContext context;
  context.installDir = temp.path() + L"inst dir" + kPathSeparator;
  ShortcutPlan plan = PlanShortcuts(context);
  EXPECT_EQ(plan.productExe, context.installDir + kMainExe);
  const ShortcutNaming naming = PlatformShortcutNaming();
  EXPECT_EQ(FileNamePart(plan.desktopShortcut), naming.productFile + kShortcutExtension);
  EXPECT_EQ(plan.uninstallShortcut, plan.startMenuFolder + naming.uninstallFile + kShortcutExtension);
  EXPECT_EQ(plan.uninstallName, std::wstring(L"\u5378\u8f7d") + kDisplayName);  // 卸载泰泽文字识别
  CreateDirectoryTree(DirectoryPart(plan.desktopShortcut));
  CreateShortcuts(context);
  CreateShortcuts(context);  // a second run replaces, never adds copies
  EXPECT_TRUE(PathExists(plan.desktopShortcut));
  EXPECT_TRUE(PathExists(plan.startMenuShortcut));
  EXPECT_TRUE(PathExists(plan.uninstallShortcut));
  // The common software folder (Windows only: the shared desktop) belongs
  // to another program: never created by us, but used when it is there.
  if (plan.commonSoftwareFolder.empty()) return;
  const bool existed = IsDirectory(plan.commonSoftwareFolder);
  if (!existed) {
    EXPECT_FALSE(IsDirectory(plan.commonSoftwareFolder));
    EXPECT_FALSE(PathExists(plan.commonSoftwareShortcut));
    ASSERT_TRUE(CreateDirectoryTree(plan.commonSoftwareFolder));
    CreateShortcuts(context);
  }
  EXPECT_TRUE(PathExists(plan.commonSoftwareShortcut));
  RemoveFile(plan.commonSoftwareShortcut);
  std::error_code ignored;
  if (!existed) std::filesystem::remove(std::filesystem::path(plan.commonSoftwareFolder), ignored);
}

TEST(PostInstallTest, ActionsFollowTheProfile) {
  ScopedTempDir temp;
  InstallContext context;
  context.installDir = temp.path();
  std::vector<std::string> started;
  ProcessActions actions;
  actions.open = [&](const std::wstring& file, const std::wstring& params, bool hidden) {
    started.push_back(WideToUtf8(FileNamePart(file)) + " " + WideToUtf8(params) +
                      (hidden ? " hidden" : ""));
  };
  actions.registerServer = [&](const std::wstring& dll) {
    started.push_back("register " + WideToUtf8(FileNamePart(dll)));
  };

  RunPostInstallActions(context, PostInstallProfile::FromProductProfile(), actions);
  EXPECT_TRUE(started.empty());  // this product asks for nothing

  PostInstallProfile p;
  p.shellToolExe = L"tool.exe";
  p.menuDll = L"menu.dll";
  p.menuDll64 = L"menu64.dll";
  p.postSetupExe = L"post.exe";
  p.postSetupArgs = L"/quiet";
  p.registerDlls = L"a.dll||b.dll|";
  p.registerDllsAlways = L"|c.dll";
  context.osBits = 64;
  RunPostInstallActions(context, p, actions);  // tool.exe missing: block skipped
  EXPECT_EQ(started, (std::vector<std::string>{"post.exe /quiet", "register a.dll",
                                                "register b.dll", "register c.dll"}));
  ASSERT_TRUE(WriteFileBytes(temp.path() + L"tool.exe", "x"));
  p.registerDlls64 = L"a64.dll";
  p.postSetupExe.clear();
  for (int bits : {64, 32}) {
    started.clear();
    context.osBits = bits;
    RunPostInstallActions(context, p, actions);
    std::string menu = bits == 64 ? "menu64.dll" : "menu.dll";
    std::string list = bits == 64 ? "register a64.dll" : "register a.dll";
    std::vector<std::string> expected = {"tool.exe relatefile hidden",
                                         "tool.exe regdll=" + WideToUtf8(temp.path()) + menu, list};
    if (bits == 32) expected.push_back("register b.dll");
    expected.push_back("register c.dll");
    EXPECT_EQ(started, expected) << bits;
  }
}

}  // namespace
