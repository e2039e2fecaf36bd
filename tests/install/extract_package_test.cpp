#include "install/archive/extract_package.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <regex>

#include "install/archive/item_name.h"
#include "install/install_job.h"
#include "sys/files.h"
#include "sys/path.h"
#include "sys/text.h"
#include "tests/install/zip_writer.h"
#include "tests/test_environment.h"

namespace fs = std::filesystem;

namespace {

fs::path ToPath(const std::wstring& path) { return fs::u8path(WideToUtf8(path)); }

// Every entry below `root` with its kind and content; links are listed as
// such so a test can tell that none was made.
std::map<std::string, std::string> Snapshot(const std::wstring& root) {
  std::map<std::string, std::string> entries;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(ToPath(root), ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::string rel = fs::relative(it->path(), ToPath(root)).u8string();
    if (it->is_symlink()) {
      entries[rel] = "link";
    } else if (it->is_directory()) {
      entries[rel] = "dir";
    } else {
      entries[rel] = "file:" + ReadFileBytes(Utf8ToWide(it->path().u8string())).value_or("?");
    }
  }
  return entries;
}

// The reports as the job shows them on its scale.
struct Recorded {
  std::vector<int> percents;
  ExtractProgress Callback() {
    return [this](std::int64_t index, std::int64_t count) {
      percents.push_back(ExtractionProgressValue(index, count));
      return true;
    };
  }
};

class ExtractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    inst_ = temp_.path() + L"inst" + kPathSeparator;
    ASSERT_TRUE(CreateSingleDirectory(inst_));
    // Files moved aside land in a temporary folder of the test's own.
    asideTemp_ = temp_.path() + L"tmp" + kPathSeparator;
    ASSERT_TRUE(CreateSingleDirectory(asideTemp_));
    tmpdir_ = std::make_unique<ScopedEnv>("TMPDIR", WideToUtf8(asideTemp_));
    tmp_ = std::make_unique<ScopedEnv>("TMP", WideToUtf8(asideTemp_));
    package_ = temp_.path() + L"package.zip";
  }
  std::wstring In(const std::wstring& relative) const { return inst_ + relative; }
  std::string Content(const std::wstring& relative) const {
    return ReadFileBytes(In(relative)).value_or("<missing>");
  }

  ScopedTempDir temp_;
  std::wstring inst_, package_, asideTemp_;
  std::unique_ptr<ScopedEnv> tmpdir_, tmp_;
};

TEST(ItemNameTest, NormalisesToARelativeName) {
  const wchar_t sep = kPathSeparatorChar;
  auto S = [sep](std::wstring s) {
    for (wchar_t& c : s) {
      if (c == L'/') c = sep;
    }
    return s;
  };
  struct Case {
    const wchar_t* stored;
    const wchar_t* expected;  // '/' stands for the platform separator
  } cases[] = {
      {L"a.txt", L"a.txt"},
      {L"a/../b.txt", L"b.txt"},
      {L"../b.txt", L"b.txt"},
      {L"..\\b.txt", L"b.txt"},
      {L"C:\\b.txt", L"b.txt"},
      {L"C:/x/../..\\y", L"y"},
      {L"/etc/passwd", L"etc/passwd"},
      {L"\\\\server\\share\\f", L"server/share/f"},
      {L"//x//y", L"x/y"},
      {L"a\\b/c", L"a/b/c"},
      {L"dir/", L"dir/"},
      {L"..", L""},
      {L"a/..", L""},
      {L"a/b/..", L""},
      {L"./C:/x", L"x"},
      {L"...", L""},
      {L"a/.../b", L"a/b"},
      {L". ./x", L"x"},
      {L"....//....//etc", L"etc"},
      {L"c:c:..\\..\\z", L"z"},
      {L"a..b/..c", L"a..b/..c"},
      {L"\u6cf0\u6cfd/\u6587.txt", L"\u6cf0\u6cfd/\u6587.txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NormaliseItemName(c.stored, sep), S(c.expected)) << WideToUtf8(c.stored);
  }
}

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

TEST_F(ExtractTest, FailuresAreReported) {
  // Not an archive at all.
  ASSERT_TRUE(WriteFileBytes(package_, std::string(600, 'h')));
  Recorded rec;
  ExtractResult result = ExtractPackage(package_, inst_, rec.Callback());
  EXPECT_FALSE(result.archiveOpened);
  EXPECT_FALSE(result.Succeeded());
  EXPECT_TRUE(rec.percents.empty());
  // A missing file.
  EXPECT_FALSE(ExtractPackage(temp_.path() + L"none.zip", inst_, nullptr).archiveOpened);
}

// Each archive holds a good item "ok.txt" and one faulty item "bad.bin";
// the faulty one fails for the reason given and leaves no file behind,
// the good one is written all the same.
TEST_F(ExtractTest, ItemsWithWrongDataFail) {
  const std::string text(1200, 't');
  auto entry = [&](std::string data, bool deflate) {
    ZipEntry e;
    e.name = "bad.bin";
    e.data = std::move(data);
    e.deflate = deflate;
    return e;
  };
  struct Case {
    const char* what;
    ZipEntry bad;
    ItemError reason;
  } cases[] = {
      {"bzip2 (method 12) is not written as raw bytes",
       [&] { ZipEntry e = entry("BZh91AY&SY raw compressed bytes", false); e.method = 12; return e; }(),
       ItemError::kUnsupportedMethod},
      {"LZMA (method 14)",
       [&] { ZipEntry e = entry(text, true); e.method = 14; return e; }(), ItemError::kUnsupportedMethod},
      {"wrong CRC, sizes right",
       [&] { ZipEntry e = entry(text, true); e.corruptCrc = true; return e; }(), ItemError::kChecksumFailed},
      {"stored, 600 bytes declared as 1200",
       [&] { ZipEntry e = entry(std::string(600, 's'), false); e.declaredSize = 1200; return e; }(),
       ItemError::kSizeMismatch},
      {"stored, both sizes say 1200 over 600 bytes: reads into the directory",
       [&] {
         ZipEntry e = entry(std::string(600, 's'), false);
         e.declaredSize = e.declaredCompressedSize = 1200;
         return e;
       }(),
       ItemError::kOverlapping},
      {"deflated, wrong CRC and an overstated size",
       [&] { ZipEntry e = entry(text, true); e.corruptCrc = true; e.declaredSize = 5000; return e; }(),
       ItemError::kSizeMismatch},
      {"deflated, inflates to more than declared",
       [&] { ZipEntry e = entry(text, true); e.declaredSize = 100; return e; }(), ItemError::kSizeMismatch},
      {"deflated, data cut short",
       [&] {
         ZipEntry e = entry(text, true);
         e.declaredCompressedSize = 4;  // the stream stops after 4 bytes
         return e;
       }(),
       ItemError::kReadFailed},
  };
  for (const Case& c : cases) {
    RemoveFile(In(L"ok.txt"));
    ZipWriter zip;
    zip.AddFile("ok.txt", "good").Add(c.bad);
    ASSERT_TRUE(zip.Save(package_));
    ExtractResult result = ExtractPackage(package_, inst_, nullptr);
    EXPECT_TRUE(result.archiveOpened) << c.what;
    EXPECT_FALSE(result.Succeeded()) << c.what;
    ASSERT_EQ(result.failures.size(), 1u) << c.what;
    EXPECT_EQ(result.failures[0].item, L"bad.bin") << c.what;
    EXPECT_EQ(result.failures[0].reason, c.reason) << c.what;
    EXPECT_FALSE(PathExists(In(L"bad.bin"))) << c.what;
    EXPECT_EQ(Content(L"ok.txt"), "good") << c.what;
  }
}

TEST_F(ExtractTest, OverlappingItemsAreRefused) {
  // Many central entries over one local header: the shape of a small
  // archive that expands to many copies of the same data.
  const std::string chunk(64 * 1024, 'z');
  ZipWriter shared;
  ZipEntry first;
  first.name = "copy0";
  first.data = chunk;
  first.deflate = true;
  shared.AddFile("alone.txt", "alone").Add(first);
  for (int i = 1; i < 50; ++i) {
    ZipEntry copy = first;
    copy.name = "copy" + std::to_string(i);
    copy.sameDataAs = 1;
    shared.Add(copy);
  }
  ASSERT_TRUE(shared.Save(package_));
  ExtractResult result = ExtractPackage(package_, inst_, nullptr);
  EXPECT_FALSE(result.Succeeded());
  EXPECT_EQ(result.failures.size(), 50u);  // every copy, the first included
  for (const ItemFailure& f : result.failures) EXPECT_EQ(f.reason, ItemError::kOverlapping);
  EXPECT_EQ(Content(L"alone.txt"), "alone");
  EXPECT_FALSE(PathExists(In(L"copy0")));

  // An item whose stored data reaches over the next item's header.
  ZipEntry outer;
  outer.name = "outer";
  outer.data = "0123456789";
  outer.declaredSize = outer.declaredCompressedSize = 60;
  ZipWriter quoted;
  quoted.Add(outer).AddFile("inner", "inner data");
  ASSERT_TRUE(quoted.Save(package_));
  result = ExtractPackage(package_, inst_, nullptr);
  ASSERT_EQ(result.failures.size(), 2u);
  EXPECT_EQ(result.failures[0].item, L"outer");
  EXPECT_EQ(result.failures[0].reason, ItemError::kOverlapping);
  EXPECT_EQ(result.failures[1].item, L"inner");
}

TEST_F(ExtractTest, Zip64CountsAreReadAndImpossibleOnesRefused) {
  struct Case {
    const char* what;
    std::uint64_t claimed;  // 0: the real count
    bool opens;
  } cases[] = {
      {"the real count in zip64 records", 0, true},
      {"2^31 entries", 1ull << 31, false},
      {"2^32 + 1 entries", (1ull << 32) + 1, false},
      {"2^63 entries", 1ull << 63, false},
      {"one more than there are", 3, false},
  };
  for (const Case& c : cases) {
    ZipWriter zip;
    zip.AddFile("a.txt", "a").AddFile("b.txt", "b");
    zip.ClaimZip64Count(c.claimed ? c.claimed : 2);
    ASSERT_TRUE(zip.Save(package_));
    ExtractResult result = ExtractPackage(package_, inst_, nullptr);
    EXPECT_EQ(result.archiveOpened, c.opens) << c.what;
    EXPECT_EQ(result.Succeeded(), c.opens) << c.what;
    if (c.opens) {
      EXPECT_EQ(result.itemCount, 2) << c.what;
    }
  }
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
