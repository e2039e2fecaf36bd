// An elevated run's cache is the administrators' alone: the entries the
// user's own programs can write are never read, and a folder or an entry
// that others may change is refused.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "install/files/cache_files.h"
#include "install/online/download_cache.h"
#include "net/md5.h"
#include "product/profile.h"
#include "sys/admin_folder.h"
#include "sys/files.h"
#include "sys/os.h"
#include "sys/text.h"
#include "tests/sys/file_security_win.h"
#include "tests/test_environment.h"

#include <windows.h>

namespace {

const std::string kUrl = "https://pkg.example/dl/package.zip";

// Writes a well-formed entry of kUrl into `folder` as anyone could.
void PlantEntry(const std::wstring& folder) {
  const std::wstring stem = folder + Utf8ToWide(Md5Hex(kUrl));
  ASSERT_TRUE(WriteFileBytes(stem + L".part", std::string(4000, 'e')));
  ASSERT_TRUE(WriteFileBytes(stem + L".meta", kUrl + "\n\"v1\"\n4000\n9000\n"));
}

// The test process runs elevated under Wine, as the installer does.
TEST(DownloadCache, ElevatedRunsNeverReadTheUsersCache) {
  if (!RunsElevated()) GTEST_SKIP() << "not elevated";
  const std::wstring cache = DownloadCacheFolder();
  ASSERT_FALSE(cache.empty());
  const std::wstring local = QueryLocalAppDataDirectory();
  EXPECT_NE(cache.compare(0, local.size(), local), 0) << WideToUtf8(cache);
  EXPECT_EQ(cache, AdminDataFolder(kProductFolder) + L"cache\\");

  // An entry the user's programs planted in the user's cache folder, where
  // a run without elevation keeps its own: not even looked at.
  const std::wstring users = local + kProductFolder + L"\\cache\\";
  ASSERT_TRUE(CreateDirectoryTree(users));
  PlantEntry(users);
  ScopedTempDir temp;
  const std::wstring target = temp.path() + L"restored.part";
  std::unique_ptr<DownloadCache> opened = DownloadCache::Open(cache);
  ASSERT_TRUE(opened);
  EXPECT_FALSE(opened->Restore(kUrl, target).CanResume());
  EXPECT_FALSE(PathExists(target));
  EXPECT_EQ(ListFolder(users).size(), 2u);
}

TEST(DownloadCache, ElevatedRunsRefuseWhatOthersMayWrite) {
  if (!RunsElevated()) GTEST_SKIP() << "not elevated";
  ScopedTempDir temp;
  const std::wstring target = temp.path() + L"restored.part";

  // A cache folder someone else made, open to all: not used at all.
  const std::wstring open = temp.path() + L"open\\";
  ASSERT_TRUE(CreateDirectoryW(open.c_str(), nullptr));
  OpenToEveryone(open);
  PlantEntry(open);
  EXPECT_FALSE(DownloadCache::Open(open));

  // In the administrators' folder, an entry that others may rewrite is
  // removed, never read; the one the cache wrote itself is used.
  const std::wstring folder = temp.path() + L"cache\\";
  std::unique_ptr<DownloadCache> cache = DownloadCache::Open(folder);
  ASSERT_TRUE(cache);
  const std::wstring source = temp.path() + L"source.part";
  ASSERT_TRUE(WriteFileBytes(source, std::string(4000, 'k')));
  DownloadResume kept;
  kept.received = 4000;
  kept.total = 9000;
  kept.validator = "\"v1\"";
  cache->Keep(kUrl, source, kept);
  EXPECT_TRUE(cache->Restore(kUrl, target).CanResume());
  EXPECT_EQ(ReadFileBytes(target).value_or(""), std::string(4000, 'k'));

  cache->Keep(kUrl, source, kept);
  OpenToEveryone(folder + Utf8ToWide(Md5Hex(kUrl)) + L".part");
  EXPECT_FALSE(cache->Restore(kUrl, target).CanResume());
  EXPECT_FALSE(PathExists(target));
  EXPECT_TRUE(ListFolder(folder).empty());
}

}  // namespace
