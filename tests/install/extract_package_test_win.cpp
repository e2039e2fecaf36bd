// Windows specifics of extraction: attribute bits, read-only files, reparse
// points below the install folder.
#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <string>
#include <vector>

#include "install/archive/extract_package.h"
#include "install/files/item_file.h"
#include "sys/files.h"
#include "tests/install/process_helpers.h"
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

TEST(ExtractWinTest, PlantedJunctionsAndLinksAreNotPassed) {
  ScopedTempDir temp;
  std::wstring inst = temp.path() + L"inst\\";
  std::wstring outside = temp.path() + L"outside";
  ASSERT_TRUE(CreateDirectoryW(inst.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(outside.c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(outside + L"\\victim.txt", "keep"));
  bool junction = MakeFolderLink(inst + L"junction", outside);
  bool link = CreateSymbolicLinkW((inst + L"link").c_str(), outside.c_str(),
                                  SYMBOLIC_LINK_FLAG_DIRECTORY) != FALSE;
  // The check relies on the system marking them as reparse points, as
  // Windows always does; Wine makes them as Unix links without the mark.
  auto marked = [](const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
  };
  junction = junction && marked(inst + L"junction");
  link = link && marked(inst + L"link");
  if (!junction && !link) GTEST_SKIP() << "this system makes no junction or link marked as such";
  std::vector<std::string> names;
  if (junction) names.insert(names.end(), {"junction/victim.txt", "junction/new/x.txt"});
  if (link) names.insert(names.end(), {"link/victim.txt", "link/new/"});
  for (const std::string& name : names) {
    ZipWriter zip;
    if (name.back() == '/') {
      zip.AddFolder(name);
    } else {
      zip.AddFile(name, "EVIL");
    }
    ASSERT_TRUE(zip.Save(temp.path() + L"p.zip"));
    ExtractResult result = ExtractPackage(temp.path() + L"p.zip", inst, nullptr);
    ASSERT_EQ(result.failures.size(), 1u) << name;
    EXPECT_EQ(result.failures[0].reason, ItemError::kThroughLink) << name;
    EXPECT_EQ(ReadFileBytes(outside + L"\\victim.txt").value_or(""), "keep") << name;
    EXPECT_FALSE(PathExists(outside + L"\\new")) << name;
  }
  RemoveDirectoryW((inst + L"junction").c_str());
  RemoveDirectoryW((inst + L"link").c_str());
}

// A second name of a file kept elsewhere (a hard link), or a link, in the
// item's place is never written through; a plain file there is replaced.
TEST(ExtractWinTest, OnlyAPlainFileInTheWayIsReplaced) {
  ScopedTempDir temp;
  const std::wstring elsewhere = temp.path() + L"elsewhere.txt";
  ASSERT_TRUE(WriteFileBytes(elsewhere, "keep"));
  ASSERT_TRUE(CreateHardLinkW((temp.path() + L"item.txt").c_str(), elsewhere.c_str(), nullptr));
  EXPECT_EQ(CreateItemFile(temp.path() + L"item.txt"), nullptr);
  EXPECT_EQ(ReadFileBytes(elsewhere).value_or(""), "keep");
  ASSERT_TRUE(CreateDirectoryW((temp.path() + L"folder").c_str(), nullptr));
  EXPECT_EQ(CreateItemFile(temp.path() + L"folder"), nullptr);

  const std::wstring plain = temp.path() + L"plain.txt";
  ASSERT_TRUE(WriteFileBytes(plain, "an old and longer content"));
  {
    ScopedFile file = CreateItemFile(plain);
    ASSERT_TRUE(file);
    std::fputs("new", file.get());
  }
  EXPECT_EQ(ReadFileBytes(plain).value_or(""), "new");
}

}  // namespace
