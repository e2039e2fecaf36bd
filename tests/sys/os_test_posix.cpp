// Linux folders: the XDG variables in place of the shell's folders.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "sys/os.h"
#include "sys/path.h"
#include "sys/text.h"
#include "tests/test_environment.h"

namespace {

TEST(PosixOsTest, FoldersFollowTheXdgVariables) {
  ScopedTempDir home;
  std::string h = WideToUtf8(home.path());
  // The path ends in a separator; without this the joined paths below would contain "//".
  h.pop_back();
  ScopedEnv env_home("HOME", h);
  ScopedEnv data("XDG_DATA_HOME", h + "/data");
  ScopedEnv config("XDG_CONFIG_HOME", h + "/config");
  EXPECT_EQ(QueryLocalAppDataDirectory(), Utf8ToWide(h + "/data/"));
  EXPECT_EQ(QueryProgramsFolder(), Utf8ToWide(h + "/data/applications"));
  // No user-dirs.dirs exists yet, so the desktop falls back to "Desktop" below HOME. Once the file
  // is written further down, its entry wins, with $HOME replaced by the variable's value.
  EXPECT_EQ(QueryDesktopFolder(), Utf8ToWide(h + "/Desktop"));
  EXPECT_EQ(QueryCommonDesktopFolder(), L"");

  ASSERT_TRUE(CreateDirectoryTree(Utf8ToWide(h + "/config")));
  ASSERT_TRUE(WriteFileBytes(Utf8ToWide(h + "/config/user-dirs.dirs"),
                             "# comment\nXDG_DESKTOP_DIR=\"$HOME/\xe6\xa1\x8c\xe9\x9d\xa2\"\n"));
  EXPECT_EQ(QueryDesktopFolder(), Utf8ToWide(h + "/\xe6\xa1\x8c\xe9\x9d\xa2"));
}

TEST(PosixOsTest, TemporaryFolderIsPrivateUnlessTmpdirIsSet) {
  ScopedTempDir home;
  std::string h = WideToUtf8(home.path());
  h.pop_back();
  ScopedEnv cache("XDG_CACHE_HOME", h + "/cache");
  {
    ScopedEnv tmpdir("TMPDIR", h + "/mytmp");
    EXPECT_EQ(QueryTempDirectory(), Utf8ToWide(h + "/mytmp/"));
  }
  // An empty TMPDIR counts as not set, so the folder below the cache is used.
  ScopedEnv tmpdir("TMPDIR", "");
  std::wstring temp = QueryTempDirectory();
  ASSERT_EQ(temp, Utf8ToWide(h + "/cache/installer-tmp/"));
  struct stat st;
  ASSERT_EQ(::stat((h + "/cache/installer-tmp").c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: the owner may do everything,
  // group and others nothing.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A link planted in place of the folder is refused.
  ScopedEnv cache2("XDG_CACHE_HOME", h + "/cache2");
  ASSERT_TRUE(CreateDirectoryTree(Utf8ToWide(h + "/cache2")));
  // The link leads to a folder that exists, so a check that followed links would accept it. The
  // refusal shows as an empty path.
  ASSERT_EQ(::symlink("/tmp", (h + "/cache2/installer-tmp").c_str()), 0);
  EXPECT_EQ(QueryTempDirectory(), L"");
}

}  // namespace
