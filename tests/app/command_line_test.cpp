#include "app/command_line.h"

#include <gtest/gtest.h>

#include "sys/path.h"
#include "tests/test_environment.h"

namespace {

TEST(CommandLineTest, SwitchesAndFolders) {
  ScopedTempDir temp;
  const std::wstring sep = kPathSeparator;
  const std::wstring folder = temp.path() + L"My Apps";
  struct Case {
    std::vector<std::wstring> args;
    bool windows;
    bool silent;
    std::wstring dir;
    std::vector<std::wstring> unknown;
  } cases[] = {
      {{}, false, false, L"", {}},
      {{L"--silent"}, false, true, L"", {}},
      {{L"--silent", L"--dir=" + folder}, false, true, folder + sep, {}},
      {{L"--dir=" + folder + sep}, false, false, folder + sep, {}},
      {{L"/S", L"/D=" + folder}, true, true, folder + sep, {}},
      // The Windows forms are plain unknown words elsewhere, as is a
      // lower-case /s or a folder switch without a folder.
      {{L"/S", L"/D=" + folder}, false, false, L"", {L"/S", L"/D=" + folder}},
      {{L"/s", L"--dir=", L"--silently"}, true, false, L"", {L"/s", L"--dir=", L"--silently"}},
  };
  for (const Case& c : cases) {
    CommandLine parsed = ParseCommandLine(c.args, c.windows);
    EXPECT_EQ(parsed.silent, c.silent);
    EXPECT_EQ(parsed.installDir, c.dir);
    EXPECT_EQ(parsed.unknown, c.unknown);
  }
  // A relative folder is taken from the current folder.
  CommandLine relative = ParseCommandLine({L"--dir=sub"}, false);
  EXPECT_TRUE(IsAbsolutePath(relative.installDir));
  EXPECT_EQ(relative.installDir.substr(relative.installDir.size() - 4), L"sub" + sep);
}

TEST(CommandLineTest, FolderSwitchTakesTheRestOfTheLine) {
  using Split = std::pair<std::wstring, std::wstring>;
  EXPECT_EQ(SplitFolderSwitch(L"setup.exe /S /D=C:\\Program Files\\Tazel  "),
            Split(L"setup.exe /S", L"C:\\Program Files\\Tazel"));
  EXPECT_EQ(SplitFolderSwitch(L"\"C:\\a b\\setup.exe\" /S"), Split(L"\"C:\\a b\\setup.exe\" /S", L""));
  EXPECT_EQ(SplitFolderSwitch(L"setup.exe /D=C:\\x /D=D:\\y z"), Split(L"setup.exe /D=C:\\x", L"D:\\y z"));
}

}  // namespace
