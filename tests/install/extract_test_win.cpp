// Windows specifics of extraction: attribute bits, read-only files.
#include <gtest/gtest.h>
#include <windows.h>

#include "install/extract_package.h"
#include "tests/install/zip_writer.h"
#include "tests/test_environment.h"

namespace {

TEST(ExtractWinTest, AttributesAndReadOnlyFileOfAnEarlierInstall) {
  ScopedTempDir temp;
  std::wstring package = temp.path() + L"p.zip";
  ZipEntry hidden;
  hidden.name = "hidden.txt";
  hidden.data = "h";
  hidden.externalAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY;
  ZipWriter zip;
  zip.AddFile("locked.txt", "new").Add(hidden);
  ASSERT_TRUE(zip.Save(package));
  // A read-only file is neither deleted nor overwritten: it goes aside.
  ASSERT_TRUE(WriteFileBytes(temp.path() + L"locked.txt", "old"));
  ASSERT_TRUE(SetFileAttributesW((temp.path() + L"locked.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(ExtractPackage(package, temp.path(), nullptr).Succeeded());
  EXPECT_EQ(ReadFileBytes(temp.path() + L"locked.txt").value_or(""), "new");
  DWORD attributes = GetFileAttributesW((temp.path() + L"hidden.txt").c_str());
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_READONLY);
  SetFileAttributesW((temp.path() + L"hidden.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
