#include "install/archive/extract_package.h"

#include <gtest/gtest.h>

#include <regex>

#include "sys/files.h"
#include "sys/path.h"
#include "sys/text.h"
#include "tests/install/extract_fixture.h"
#include "tests/install/zip_writer.h"
#include "tests/test_environment.h"

namespace {

using namespace extract_fixture;

class ExtractTest : public ExtractFixture {};

TEST_F(ExtractTest, ProgressValuesPerItem) {
  struct Case {
    int items;
    std::vector<int> expected;
  } cases[] = {{4, {50, 61, 72, 83}}, {1, {50}}, {0, {}}, {9, {50, 55, 60, 65, 70, 75, 80, 85, 90}}};
  for (const Case& c : cases) {
    ZipWriter zip;
    for (int i = 0; i < c.items; ++i) zip.AddFile("f" + std::to_string(i), "x");
    ASSERT_TRUE(zip.Save(package_));
    Recorded rec;
    ExtractResult result = ExtractPackage(package_, inst_, rec.Callback());
    EXPECT_TRUE(result.Succeeded());
    EXPECT_EQ(result.itemCount, c.items);
    EXPECT_EQ(rec.percents, c.expected) << c.items << " items";
  }
}

TEST_F(ExtractTest, WritesFilesFoldersAndNames) {
  std::string big(100 * 1024 + 7, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 % 251);
  ZipEntry deflated;
  deflated.name = "bin/big.dat";
  deflated.data = big;
  deflated.deflate = true;
  ZipWriter zip;
  zip.AddFolder("empty-folder/")
      .AddFile("a/../b.txt", "b")
      .AddFile("../c.txt", "c")
      .AddFile("C:\\d.txt", "d")
      .AddFile("win\\style\\path.txt", "w")
      .AddFile("\xe6\xb3\xb0\xe6\xb3\xbd/\xe8\xaf\x86\xe5\x88\xab.txt", "cjk")
      .AddFile("..", "skipped")
      .AddFile("x/..", "skipped")
      .Add(deflated);
  ASSERT_TRUE(zip.Save(package_));
  Recorded rec;
  ExtractResult result = ExtractPackage(package_, inst_, rec.Callback());
  EXPECT_TRUE(result.Succeeded());
  EXPECT_EQ(rec.percents.size(), 9u);  // skipped items still count
  EXPECT_TRUE(IsDirectory(In(L"empty-folder")));
  EXPECT_EQ(Content(L"b.txt"), "b");
  EXPECT_EQ(Content(L"c.txt"), "c");
  EXPECT_EQ(Content(L"d.txt"), "d");
  EXPECT_EQ(Content(std::wstring(L"win") + kPathSeparator + L"style" + kPathSeparator + L"path.txt"), "w");
  EXPECT_EQ(Content(std::wstring(L"\u6cf0\u6cfd") + kPathSeparator + L"\u8bc6\u522b.txt"), "cjk");
  EXPECT_EQ(Content(std::wstring(L"bin") + kPathSeparator + L"big.dat"), big);
  EXPECT_FALSE(PathExists(temp_.path() + L"c.txt"));
}

TEST_F(ExtractTest, HostileNamesStayInside) {
  // Files around the install directory that no archive name may touch.
  ASSERT_TRUE(WriteFileBytes(temp_.path() + L"victim.txt", "keep"));
  ASSERT_TRUE(CreateSingleDirectory(temp_.path() + L"sibling"));
  ASSERT_TRUE(WriteFileBytes(temp_.path() + L"sibling" + kPathSeparator + L"victim.txt", "keep"));
  std::string inst_name = "inst";
  std::vector<std::string> names = {
      "../victim.txt", "..\\victim.txt", "../../victim.txt", "../sibling/victim.txt",
      "..\\sibling\\victim.txt", "a/../../victim.txt", "a\\..\\..\\victim.txt",
      "a/..\\../victim.txt", "/victim.txt", "\\victim.txt", "//victim.txt", "\\\\?\\victim.txt",
      "C:../victim.txt", "C:\\..\\victim.txt", "Z:/../sibling/victim.txt", "./../victim.txt",
      ".../victim.txt", "..../victim.txt", "../inst/../victim.txt", "../" + inst_name + "/x",
      "....", ". .", "..%2fvictim.txt", "/..", "x/../../..", "sibling/../../victim.txt",
      WideToUtf8(temp_.path()) + "victim.txt",  // the absolute path itself
  };
  ZipWriter zip;
  for (const std::string& name : names) zip.AddFile(name, "EVIL:" + name);
  ZipEntry link;  // a symbolic-link entry pointing outside
  link.name = "escape";
  link.data = "../sibling";
  link.madeBy = 3;
  link.externalAttributes = 0120777u << 16;
  zip.Add(link).AddFile("escape/victim.txt", "through the link?");
  ASSERT_TRUE(zip.Save(package_));

  auto before = Snapshot(temp_.path());
  before.erase("package.zip");
  before.erase("tmp");
  ExtractPackage(package_, inst_, nullptr);
  auto after = Snapshot(temp_.path());
  after.erase("package.zip");
  after.erase("tmp");
  for (auto it = after.begin(); it != after.end();) {
    if (it->first == "inst" || it->first.rfind("inst" + WideToUtf8(kPathSeparator), 0) == 0) {
      EXPECT_NE(it->second, "link") << it->first;
      it = after.erase(it);
    } else {
      ++it;
    }
  }
  before.erase("inst");
  EXPECT_EQ(before, after);
  EXPECT_EQ(ReadFileBytes(temp_.path() + L"victim.txt").value_or(""), "keep");
}

TEST_F(ExtractTest, EmptyItemsAreWrittenTwiceAndStayEmpty) {
  ZipWriter zip;
  zip.AddFile("empty.txt", "").AddFile("full.txt", "data").AddFolder("folder/");
  ASSERT_TRUE(zip.Save(package_));
  // An earlier install's version of the empty item is replaced.
  ASSERT_TRUE(WriteFileBytes(In(L"empty.txt"), "old content"));
  Recorded rec;
  ExtractResult result = ExtractPackage(package_, inst_, rec.Callback());
  EXPECT_TRUE(result.Succeeded());
  EXPECT_EQ(QueryFileSize(In(L"empty.txt")), 0);
  EXPECT_EQ(Content(L"full.txt"), "data");
  EXPECT_TRUE(IsDirectory(In(L"folder")));
  EXPECT_EQ(rec.percents, (std::vector<int>{50, 65, 80}));
}

TEST_F(ExtractTest, AFileNeverReplacesAFolder) {
  ASSERT_TRUE(CreateSingleDirectory(In(L"tazel")));
  ASSERT_TRUE(WriteFileBytes(In(L"tazel") + kPathSeparator + L"mine.txt", "user data"));
  ZipWriter zip;
  zip.AddFile("readme", "r").AddFile("tazel", "new program");
  ASSERT_TRUE(zip.Save(package_));
  ExtractResult result = ExtractPackage(package_, inst_, nullptr);
  ASSERT_EQ(result.failures.size(), 1u);
  EXPECT_EQ(result.failures[0].item, L"tazel");
  EXPECT_EQ(result.failures[0].reason, ItemError::kFolderInTheWay);
  EXPECT_EQ(Content(std::wstring(L"tazel") + kPathSeparator + L"mine.txt"), "user data");
  EXPECT_EQ(Content(L"readme"), "r");
  auto around = Snapshot(temp_.path());
  for (const auto& entry : around) EXPECT_EQ(entry.first.find(".del"), std::string::npos) << entry.first;
}

TEST_F(ExtractTest, AFileInTheWayOfAFolderGoesAsideIntoThePackageFolder) {
  // The run's private folder is the package's folder.
  std::wstring run = temp_.path() + L"run" + kPathSeparator;
  ASSERT_TRUE(CreateSingleDirectory(run));
  std::wstring package = run + L"package.zip";
  ASSERT_TRUE(WriteFileBytes(In(L"data"), "an old file where a folder goes"));
  ZipWriter zip;
  zip.AddFolder("data/").AddFile("data/x.txt", "x");
  ASSERT_TRUE(zip.Save(package));
  EXPECT_TRUE(ExtractPackage(package, inst_, nullptr).Succeeded());
  EXPECT_EQ(Content(std::wstring(L"data") + kPathSeparator + L"x.txt"), "x");
  auto moved = Snapshot(run);
  moved.erase("package.zip");
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_TRUE(std::regex_match(moved.begin()->first, std::regex(R"(1\.\d{6}0\.del)")))
      << moved.begin()->first;
  EXPECT_EQ(moved.begin()->second, "file:an old file where a folder goes");
}

}  // namespace
