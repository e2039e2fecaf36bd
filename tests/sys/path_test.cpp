#include "sys/path.h"

#include <gtest/gtest.h>

#include "sys/files.h"
#include "sys/folder_tree.h"
#include "sys/os.h"
#include "tests/test_environment.h"

namespace {

const bool kWindowsRules = kPathSeparatorChar == L'\\';

// One path, read by the rules of each platform: on Linux a backslash is
// part of a name, on Windows it separates folders as '/' does.
TEST(PathTest, SeparatorRulesPerPlatform) {
  struct Rules {
    const wchar_t* directory;
    const wchar_t* file;
    bool endsInSeparator;
    const wchar_t* trimmed;
  };
  struct Case {
    const wchar_t* path;
    Rules linux_rules;
    Rules windows_rules;
  } cases[] = {
      {L"C:\\a\\b.exe", {L"", L"C:\\a\\b.exe", false, L"C:\\a\\b.exe"},
       {L"C:\\a\\", L"b.exe", false, L"C:\\a\\b.exe"}},
      {L"C:\\a/b\\c.exe", {L"C:\\a/", L"b\\c.exe", false, L"C:\\a/b\\c.exe"},
       {L"C:\\a/b\\", L"c.exe", false, L"C:\\a/b\\c.exe"}},
      {L"C:\\a\\", {L"", L"C:\\a\\", false, L"C:\\a\\"}, {L"C:\\a\\", L"", true, L"C:\\a"}},
      {L"/home/u/setup", {L"/home/u/", L"setup", false, L"/home/u/setup"},
       {L"/home/u/", L"setup", false, L"/home/u/setup"}},
      {L"/tmp/back\\slash/", {L"/tmp/back\\slash/", L"", true, L"/tmp/back\\slash"},
       {L"/tmp/back\\slash/", L"", true, L"/tmp/back\\slash"}},
      {L"/tmp/a\\b", {L"/tmp/", L"a\\b", false, L"/tmp/a\\b"}, {L"/tmp/a\\", L"b", false, L"/tmp/a\\b"}},
      {L"/tmp/x\\", {L"/tmp/", L"x\\", false, L"/tmp/x\\"}, {L"/tmp/x\\", L"", true, L"/tmp/x"}},
      {L"/opt/x//", {L"/opt/x//", L"", true, L"/opt/x"}, {L"/opt/x//", L"", true, L"/opt/x"}},
      {L"\\x", {L"", L"\\x", false, L"\\x"}, {L"", L"x", false, L"\\x"}},  // position 0 does not count
      {L"/", {L"", L"", true, L"/"}, {L"", L"", true, L"/"}},
      {L"", {L"", L"", false, L""}, {L"", L"", false, L""}},
      {L"a", {L"", L"a", false, L"a"}, {L"", L"a", false, L"a"}},
  };
  for (const Case& c : cases) {
    const Rules& want = kWindowsRules ? c.windows_rules : c.linux_rules;
    EXPECT_EQ(DirectoryPart(c.path), want.directory) << c.path;
    EXPECT_EQ(FileNamePart(c.path), want.file) << c.path;
    EXPECT_EQ(EndsInPathSeparator(c.path), want.endsInSeparator) << c.path;
    EXPECT_EQ(WithoutTrailingSeparators(c.path), want.trimmed) << c.path;
    // A separator is added only where none ends the path: where '/' alone
    // separates, "/a\\" gets one.
    const std::wstring path = c.path;
    EXPECT_EQ(WithTrailingSeparator(path),
              path.empty() || want.endsInSeparator ? path : path + kPathSeparator)
        << c.path;
  }
  EXPECT_TRUE(IsPathSeparator(L'/'));
  EXPECT_EQ(IsPathSeparator(L'\\'), kWindowsRules);
  EXPECT_FALSE(IsPathSeparator(L':'));
  EXPECT_EQ(std::wstring(kPathSeparators).find(kPathSeparatorChar), 0u);
}

TEST(PathTest, TrailingSeparatorsGoButARootStays) {
  struct Case {
    const wchar_t* path;
    const wchar_t* linux_kept;
    const wchar_t* windows_kept;
  } cases[] = {
      {L"C:\\", L"C:\\", L"C:\\"},
      {L"C:/", L"C:", L"C:/"},
      {L"C:\\a\\\\", L"C:\\a\\\\", L"C:\\a"},
      {L"\\\\srv\\share\\", L"\\\\srv\\share\\", L"\\\\srv\\share"},
      {L"/opt/x//", L"/opt/x", L"/opt/x"},
      {L"//", L"/", L"/"},
      {L"", L"", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithoutTrailingSeparatorsKeepingRoot(c.path), kWindowsRules ? c.windows_kept : c.linux_kept)
        << c.path;
  }
}

TEST(PathTest, AbsolutePathsPerPlatform) {
  struct Case {
    const wchar_t* path;
    bool linux_absolute;
    bool windows_absolute;
  } cases[] = {
      {L"/opt/x", true, false},       {L"C:\\x", false, true},     {L"c:/x", false, true},
      {L"C:x", false, false},         {L"\\\\srv\\share", false, true}, {L"//srv/share", true, true},
      {L"\\opt\\x", false, false},    {L"x\\y", false, false},     {L"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsAbsolutePath(c.path), kWindowsRules ? c.windows_absolute : c.linux_absolute)
        << c.path;
  }
}

// The rules as the file system sees them: where a backslash is a name's
// character, a folder called "a\b" is one folder, and a file whose name
// ends in a backslash has a size.
TEST(PathTest, BackslashNamesOnTheFileSystem) {
  if (kWindowsRules) GTEST_SKIP() << "a backslash separates folders here";
  ScopedTempDir temp;
  const std::wstring folder = temp.path() + L"a\\b";
  ASSERT_TRUE(CreateDirectoryTree(folder + L"/c/"));
  EXPECT_TRUE(IsDirectory(folder + L"/c"));
  EXPECT_FALSE(PathExists(temp.path() + L"a"));
  EXPECT_EQ(ListFolder(temp.path()), std::vector<std::wstring>{L"a\\b"});
  CreateFoldersForFile(temp.path() + L"d\\e/f");
  EXPECT_TRUE(IsDirectory(temp.path() + L"d\\e"));
  ASSERT_TRUE(WriteFileBytes(folder + L"/name\\", "abc"));
  EXPECT_EQ(QueryFileSize(folder + L"/name\\"), 3);
}

}  // namespace
