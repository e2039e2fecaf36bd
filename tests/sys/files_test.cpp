#include "sys/files.h"

#include <gtest/gtest.h>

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

}  // namespace
