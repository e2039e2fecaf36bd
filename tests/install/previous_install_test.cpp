#include "install/registration/previous_install.h"

#include <gtest/gtest.h>

#include <string>

#include "sys/path.h"
#include "sys/text.h"
#include "tests/test_environment.h"

namespace {

TEST(PreviousInstallTest, FolderFromTheEntry) {
  ScopedTempDir temp;
  const std::wstring sep = kPathSeparator;
  const std::wstring dir = temp.path() + L"Apps \u6cf0" + sep;  // absolute on both systems
  const std::wstring& d = dir;
  // The folder without its last character; the expected result has the separator back.
  const std::wstring no_sep = d.substr(0, d.size() - 1);
  // An empty `expected` means that no folder can be taken from the pair: both texts empty, a
  // relative path, a bare file name, or a quote left open.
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

}  // namespace
