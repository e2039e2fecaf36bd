// The user's folders as user-dirs.dirs names them.
#include "sys/posix_env.h"

#include <gtest/gtest.h>

#include "sys/folder_tree.h"
#include "sys/path.h"
#include "sys/text.h"
#include "tests/test_environment.h"

namespace {

TEST(PosixEnvTest, UserDirsLinesWithHomeExpandedAndUnusableValuesEmpty) {
  ScopedTempDir home;
  const std::string h = WideToUtf8(WithoutTrailingSeparators(home.path()));
  ScopedEnv env_home("HOME", h);
  ScopedEnv config("XDG_CONFIG_HOME", h + "/config");
  EXPECT_TRUE(ReadUserDirs().empty());

  ASSERT_TRUE(CreateDirectoryTree(Utf8ToWide(h + "/config")));
  ASSERT_TRUE(WriteFileBytes(Utf8ToWide(h + "/config/user-dirs.dirs"),
                             "# XDG_COMMENT_DIR=\"/no\"\n"
                             "XDG_DESKTOP_DIR=\"$HOME/Desktop/\"\n"
                             "XDG_MUSIC_DIR=\"/srv/music\"\n"
                             "XDG_RELATIVE_DIR=\"Videos\"\n"
                             "XDG_OPEN_DIR=\"$HOME/no closing quote\n"
                             "XDG_LATER_DIR=\"/a/$HOME\"\n"
                             "XDG_BARE_DIR=/bare\n"
                             "OTHER_DIR=\"/other\"\n"));
  const std::vector<UserDirLine> lines = ReadUserDirs();
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"XDG_DESKTOP_DIR", h + "/Desktop/"}, {"XDG_MUSIC_DIR", "/srv/music"},
      {"XDG_RELATIVE_DIR", ""},             {"XDG_OPEN_DIR", ""},
      {"XDG_LATER_DIR", "/a/$HOME"}};
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].key, expected[i].first) << i;
    EXPECT_EQ(lines[i].folder, expected[i].second) << i;
  }
}

}  // namespace
