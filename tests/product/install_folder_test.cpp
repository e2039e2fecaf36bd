#include "product/install_folder.h"

#include <gtest/gtest.h>

#include "sys/path.h"
#include "sys/text.h"

namespace {

// The window and the unattended install start from this one rule.
TEST(InstallFolderTest, InitialFolderAndSeparator) {
  const std::wstring s = kPathSeparator;
  const std::wstring base = s + L"data" + s;
  const std::wstring product = AppendProductFolder(DefaultInstallBase(base));
  struct Case {
    std::wstring requested, previous;
    std::wstring expected;
  } cases[] = {
      {L"", L"", product},                                         // the default
      {L"", s + L"old" + s, s + L"old" + s},                       // an earlier installation
      {s + L"named", s + L"old" + s, s + L"named" + s},            // the command line wins
      {s + L"named" + s, L"", s + L"named" + s},                   // one separator, never two
      {s + L"named/", L"", s + L"named/"},                         // '/' ends a folder everywhere
      {s, L"", s},                                                 // a root keeps its one
      {L"", s + L"old", s + L"old" + s},                           // an entry without its separator
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InitialInstallDir(c.requested, c.previous, base), c.expected)
        << WideToUtf8(c.requested) << " | " << WideToUtf8(c.previous);
  }
  EXPECT_EQ(product, base + L"TazelTool" + s);
}

}  // namespace
