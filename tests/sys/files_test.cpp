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

TEST(FileTest, SmallFileReadsWholeFilesWithinTheirLimit) {
  ScopedTempDir temp;
  const std::wstring file = temp.path() + L"record";
  const std::string bytes(40000, 'r');  // more than one read block
  ASSERT_TRUE(WriteFileBytes(file, bytes));
  struct Case {
    std::size_t limit;
    bool read;
  } cases[] = {{bytes.size(), true}, {bytes.size() + 1, true}, {bytes.size() - 1, false}, {0, false}};
  for (const Case& c : cases) {
    std::optional<std::string> got = ReadSmallFile(file, c.limit);
    EXPECT_EQ(got.has_value(), c.read) << c.limit;
    if (got) {
      EXPECT_EQ(*got, bytes);
    }
  }
  EXPECT_EQ(ReadSmallFile(file).value_or(""), bytes);
  ASSERT_TRUE(WriteFileBytes(file, ""));
  EXPECT_EQ(ReadSmallFile(file, 0), std::optional<std::string>(""));
  EXPECT_FALSE(ReadSmallFile(temp.path() + L"missing"));
  EXPECT_FALSE(ReadSmallFile(temp.path()));  // a folder reads as nothing
}

TEST(FileTest, OpenFileReadStopsAtItsBound) {
  ScopedTempDir temp;
  const std::wstring file = temp.path() + L"note";
  ASSERT_TRUE(WriteFileBytes(file, "0123456789"));
  ScopedFile in = OpenFile(file, "rb");
  ASSERT_TRUE(in);
  ASSERT_TRUE(SeekFile(in.get(), 2));
  EXPECT_EQ(ReadOpenFile(in.get(), 4).value_or("?"), "2345");
  EXPECT_EQ(ReadOpenFile(in.get()).value_or("?"), "6789");
}

TEST(FileTest, DurableWriteReplacesWholeAndLeavesNoTemporaryFile) {
  ScopedTempDir temp;
  const std::wstring file = temp.path() + L"\u8bb0\u5f55.ini";
  ASSERT_TRUE(WriteFileBytes(file, std::string(5000, 'o')));
  ASSERT_TRUE(WriteFileDurably(file, "new"));
  EXPECT_EQ(ReadFileBytes(file).value_or(""), "new");
  ASSERT_TRUE(WriteFileDurably(file, ""));
  EXPECT_EQ(ReadFileBytes(file).value_or("?"), "");
  EXPECT_EQ(ListFolder(temp.path()), std::vector<std::wstring>{L"\u8bb0\u5f55.ini"});
  // Failures leave what was there, and nothing beside it.
  ASSERT_TRUE(CreateSingleDirectory(temp.path() + L"folder"));
  EXPECT_FALSE(WriteFileDurably(temp.path() + L"folder", "x"));
  EXPECT_TRUE(IsDirectory(temp.path() + L"folder"));
  EXPECT_FALSE(WriteFileDurably(temp.path() + L"missing" + kPathSeparator + L"x", "x"));
  EXPECT_FALSE(WriteFileDurably(L"", "x"));
  std::vector<std::wstring> names = ListFolder(temp.path());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"folder", L"\u8bb0\u5f55.ini"}));
}

}  // namespace
