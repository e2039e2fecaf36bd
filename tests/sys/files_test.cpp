/*
 * Exercises the file helpers on real files, each test in a temporary folder of its own. The tests
 * build on each other's calls in sequence: a file is written, then measured, reopened, renamed or
 * listed, and finally looked for again to see what the step left behind. Names outside ASCII are
 * mixed in, so the wide names have to survive the way to the file system and back.
 */
#include "sys/files.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "sys/path.h"
#include "tests/test_environment.h"

namespace {

TEST(FileTest, SizesAndRemoval) {
  ScopedTempDir temp;
  std::wstring file = temp.path() + L"\u5305.zip";
  EXPECT_EQ(QueryFileSize(file), -1);
  EXPECT_FALSE(PathExists(file));
  ASSERT_TRUE(WriteFileBytes(file, std::string(513, 'z')));
  EXPECT_EQ(QueryFileSize(file), 513);
  EXPECT_TRUE(PathExists(file));
  EXPECT_FALSE(IsDirectory(file));
  EXPECT_EQ(QueryFileSize(temp.path()), -1);  // a path ending in a separator
  EXPECT_TRUE(IsDirectory(temp.path()));
  EXPECT_TRUE(RemoveFile(file));
  // The file is already gone, so a second removal reports failure rather than success.
  EXPECT_FALSE(RemoveFile(file));
}

TEST(FileTest, AppendOpenAndRename) {
  ScopedTempDir temp;
  std::wstring a = temp.path() + L"a.txt", b = temp.path() + L"b.txt";
  {
    ScopedFile f = OpenFile(a, "ab+");
    ASSERT_TRUE(f);
    std::fputs("one", f.get());
  }
  {
    // Opening in append mode again must keep the earlier bytes; a mode that truncates would leave
    // just "two".
    ScopedFile f = OpenFile(a, "ab+");
    std::fputs("two", f.get());
  }
  EXPECT_EQ(ReadFileBytes(a).value_or(""), "onetwo");
  EXPECT_TRUE(RenamePath(a, b));
  EXPECT_EQ(ReadFileBytes(b).value_or(""), "onetwo");
  EXPECT_TRUE(MovePath(b, a));
  EXPECT_TRUE(PathExists(a));
  EXPECT_FALSE(OpenFile(temp.path() + L"missing" + kPathSeparator + L"x", "rb"));
}

TEST(FileTest, ListFolderNamesFilesAndFolders) {
  ScopedTempDir temp;
  ASSERT_TRUE(WriteFileBytes(temp.path() + L"1.5.del", "x"));
  ASSERT_TRUE(WriteFileBytes(temp.path() + L"\u6587\u4ef6.txt", ""));
  ASSERT_TRUE(CreateSingleDirectory(temp.path() + L"sub"));
  // With or without the closing separator.
  for (std::wstring folder : {temp.path(), temp.path().substr(0, temp.path().size() - 1)}) {
    std::vector<std::wstring> names = ListFolder(folder);
    // The order of a folder's entries is not fixed, so they are sorted: '1' comes before 's', and
    // both before U+6587.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"1.5.del", L"sub", L"\u6587\u4ef6.txt"}));
  }
  EXPECT_TRUE(ListFolder(temp.path() + L"sub").empty());
  // A missing folder gives the same empty list as an empty one, so callers cannot tell the two
  // apart from the result.
  EXPECT_TRUE(ListFolder(temp.path() + L"missing").empty());
  EXPECT_TRUE(ListFolder(temp.path() + L"1.5.del").empty());  // a file
}

}  // namespace
