#include "app/command_line.h"

#include <gtest/gtest.h>

#include "sys/path.h"
#include "sys/text.h"
#include "tests/test_environment.h"

namespace {

TEST(CommandLineTest, SwitchesAndFolders) {
  ScopedTempDir temp;
  const std::wstring sep = kPathSeparator;
  const std::wstring folder = temp.path() + L"My Apps";
  const std::wstring log = temp.path() + L"run.log";
  using Words = std::vector<std::wstring>;
  struct Case {
    Words args;
    bool windows;
    bool silent;
    std::wstring dir;
    Words unknown;
    bool help = false;
    std::wstring log;
    Words refused;  // Windows switches where they are not taken
  } cases[] = {
      {{}, false, false, L"", {}},
      {{L"--silent"}, false, true, L"", {}},
      {{L"--silent", L"--dir=" + folder}, false, true, folder + sep, {}},
      {{L"--dir=" + folder + sep}, false, false, folder + sep, {}},
      {{L"/S", L"/D=" + folder}, true, true, folder + sep, {}},
      // On Windows a lower-case /s or a folder switch without a folder is
      // not understood.
      {{L"/s", L"--dir=", L"--silently"}, true, false, L"", {L"/s", L"--dir=", L"--silently"}},
      // Help, on both platforms; /? on Windows only.
      {{L"--help"}, false, false, L"", {}, true},
      {{L"/S", L"/?"}, true, true, L"", {}, true},
      // The log, both forms on Windows; an empty one names nothing.
      {{L"--log=" + log}, false, false, L"", {}, false, log},
      {{L"/LOG=" + log, L"/S"}, true, true, L"", {}, false, log},
      {{L"--log="}, false, false, L"", {L"--log="}},
      // Elsewhere the Windows forms are refused, not taken for unknown
      // words (which the window would ignore); a path is not a switch.
      {{L"/S", L"/D=/opt/x y", L"/?", L"/LOG=" + log}, false, false, L"", {}, false, L"",
       {L"/S", L"/D=/opt/x y", L"/?", L"/LOG=" + log}},
      {{L"/opt/tazel", L"/", L"--silent"}, false, true, L"", {L"/opt/tazel", L"/"}},
  };
  for (const Case& c : cases) {
    CommandLine parsed = ParseCommandLine(c.args, c.windows);
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(parsed.silent, c.silent);
    EXPECT_EQ(parsed.installDir, c.dir);
    EXPECT_EQ(parsed.unknown, c.unknown);
    EXPECT_EQ(parsed.help, c.help);
    EXPECT_EQ(parsed.logFile, c.log);
    EXPECT_EQ(parsed.windowsSwitches, c.refused);
  }
  // The package on disk and the downgrade: both forms of the package on
  // Windows, the Windows one refused elsewhere; an empty one names nothing.
  const std::wstring package = temp.path() + L"tazel 2.zip";
  const struct {
    Words args;
    bool windows;
    std::wstring package;
    bool downgrade;
    Words unknown;
    Words refused;
  } packages[] = {
      {{L"--package=" + package, L"--allow-downgrade"}, false, package, true, {}, {}},
      {{L"/PACKAGE=" + package, L"/S"}, true, package, false, {}, {}},
      {{L"/PACKAGE=" + package}, false, L"", false, {}, {L"/PACKAGE=" + package}},
      {{L"--package=", L"--allow-downgrade=yes"}, false, L"", false,
       {L"--package=", L"--allow-downgrade=yes"}, {}},
  };
  for (const auto& c : packages) {
    CommandLine parsed = ParseCommandLine(c.args, c.windows);
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(parsed.packageFile, c.package);
    EXPECT_EQ(parsed.allowDowngrade, c.downgrade);
    EXPECT_EQ(parsed.unknown, c.unknown);
    EXPECT_EQ(parsed.windowsSwitches, c.refused);
  }
  // A relative folder or log file is taken from the current folder.
  CommandLine relative = ParseCommandLine({L"--dir=sub", L"--log=x.log", L"--package=p.zip"}, false);
  EXPECT_TRUE(IsAbsolutePath(relative.installDir));
  EXPECT_EQ(relative.installDir.substr(relative.installDir.size() - 4), L"sub" + sep);
  EXPECT_TRUE(IsAbsolutePath(relative.logFile));
  EXPECT_EQ(relative.logFile.substr(relative.logFile.size() - 6), sep + L"x.log");
  EXPECT_TRUE(IsAbsolutePath(relative.packageFile));
  EXPECT_EQ(relative.packageFile.substr(relative.packageFile.size() - 6), sep + L"p.zip");
}

TEST(CommandLineTest, FolderSwitchTakesTheRestOfTheLine) {
  using Split = std::pair<std::wstring, std::wstring>;
  EXPECT_EQ(SplitFolderSwitch(L"setup.exe /S /D=C:\\Program Files\\Tazel  "),
            Split(L"setup.exe /S", L"C:\\Program Files\\Tazel"));
  EXPECT_EQ(SplitFolderSwitch(L"\"C:\\a b\\setup.exe\" /S"), Split(L"\"C:\\a b\\setup.exe\" /S", L""));
  EXPECT_EQ(SplitFolderSwitch(L"setup.exe /D=C:\\x /D=D:\\y z"), Split(L"setup.exe /D=C:\\x", L"D:\\y z"));
}

// Each refused switch names the option to use instead.
TEST(CommandLineTest, RefusalsNameTheOptionToUse) {
  const struct {
    const wchar_t* arg;
    const char* hint;
  } cases[] = {
      {L"/S", "(use --silent)"},
      {L"/D=/opt/x", "(use --dir=<folder>)"},
      {L"/LOG=/tmp/x.log", "(use --log=<file>)"},
      {L"/PACKAGE=/tmp/p.zip", "(use --package=<file>)"},
      {L"/?", "(use --help)"},
      {L"/X", "(use an option that --help lists)"},
  };
  for (const auto& c : cases) {
    const std::string text = WindowsSwitchRefusal(c.arg);
    EXPECT_NE(text.find(WideToUtf8(c.arg)), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - std::string(c.hint).size()), c.hint) << text;
  }
}

// The usage lists the forms the platform takes, and the exit codes.
TEST(CommandLineTest, HelpShowsThePlatformsForms) {
  const std::string linux_help = CommandLineHelp("tazel_setup", false);
  const std::string windows_help = CommandLineHelp("tazel_setup.exe", true);
  EXPECT_EQ(linux_help.rfind("Usage: tazel_setup [options]\n", 0), 0u) << linux_help;
  for (const char* option : {"--silent", "--dir=<folder>", "--log=<file>", "--package=<file>",
                             "--allow-downgrade", "--help"}) {
    EXPECT_NE(linux_help.find(option), std::string::npos) << option;
    EXPECT_NE(windows_help.find(option), std::string::npos) << option;
  }
  for (const char* windows : {"/S", "/D=<folder>", "/LOG=<file>", "/PACKAGE=<file>", "/?"}) {
    EXPECT_EQ(linux_help.find(windows), std::string::npos) << windows;
    EXPECT_NE(windows_help.find(windows), std::string::npos) << windows;
  }
  for (const char* code : {"  0 ", "  1 ", "  2 ", "  3 ", "  4 ", "  5 ", "  6 ", "  7 "}) {
    EXPECT_NE(linux_help.find(code), std::string::npos) << code;
  }
}

}  // namespace
