// The partial package kept between runs: a second installer process goes on
// where the first stopped, and the cache holds only what it wrote itself.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "install/files/cache_files.h"
#include "install/install_job.h"
#include "install/online/download_cache.h"
#include "net/http_client.h"
#include "sys/files.h"
#include "sys/path.h"
#include "sys/text.h"
#include "tests/install/tool_process.h"
#include "tests/net/loopback_servers.h"
#include "tests/test_environment.h"

namespace {

// Runs the cache tool (one installer process) and returns its exit code.
int RunInstaller(const std::wstring& work, const std::wstring& installDir) {
  const char* tool = std::getenv("INSTALLER_CACHE_TOOL");
  return tool ? RunToolProcess(tool, {WideToUtf8(work), WideToUtf8(installDir)}) : -1;
}

TEST(DownloadCache, ASecondProcessResumesWhereTheFirstStopped) {
  REQUIRE_LOOPBACK_SERVERS(servers);
  const char* demo = std::getenv("INSTALLER_DEMO_PACKAGE");
  if (!demo || !std::getenv("INSTALLER_CACHE_TOOL")) GTEST_SKIP() << "no demo package or tool";
  const long long size = QueryFileSize(Utf8ToWide(demo));
  ASSERT_GT(size, 3000);
  ScopedTempDir work;
  const std::wstring installDir = work.path() + L"Apps" + kPathSeparator + L"TazelTool" +
                                  kPathSeparator;
  const std::wstring cache = DownloadCacheFolder();
  ASSERT_FALSE(cache.empty());

  // The first run's only attempt breaks after 40 % of the package. (Byte
  // counts are not compared: a response of an earlier test may still be
  // trickling out.)
  const long long first = size * 2 / 5;
  ServerGet(*servers, "/_control?reset=1&cut=" + std::to_string(first));
  // The tool exits with 10 plus the job outcome when the job fails.
  EXPECT_EQ(RunInstaller(work.path(), installDir),
            10 + static_cast<int>(InstallOutcome::kNoPackage));
  EXPECT_EQ(JsonNumber(ServerGet(*servers, "/_stats"), "package_requests"), 1);
  EXPECT_EQ(ListFolder(cache).size(), 2u);  // the bytes and their record

  // The second run asks for the rest only, installs, and leaves no entry.
  ServerGet(*servers, "/_control?reset=1");
  EXPECT_EQ(RunInstaller(work.path(), installDir), 0);
  const std::string stats = ServerGet(*servers, "/_stats");
  EXPECT_EQ(JsonNumber(stats, "package_requests"), 1);
  EXPECT_NE(stats.find("\"range_starts\": [" + std::to_string(first) + "]"), std::string::npos)
      << stats;
  EXPECT_TRUE(PathExists(installDir + L"main.ini"));
  EXPECT_TRUE(ListFolder(cache).empty());
}

// What Restore makes of an entry: only the one Keep wrote, for its URL,
// recent and whole, is used; anything else is removed.
TEST(DownloadCache, RestoresOnlyARecentWholeEntryOfItsUrl) {
  ScopedTempDir temp;
  const std::wstring folder = temp.path() + L"cache" + kPathSeparator;
  std::unique_ptr<DownloadCache> cache = DownloadCache::Open(folder);
  ASSERT_TRUE(cache);
  const std::wstring source = temp.path() + L"source.part";
  std::string bytes;
  for (int i = 0; i < 300000; ++i) bytes += static_cast<char>(i % 251);
  ASSERT_TRUE(WriteFileBytes(source, bytes));
  const std::string url = "https://pkg.example/dl/package.zip";
  DownloadResume kept;
  kept.received = 200000;
  kept.total = 400000;
  kept.validator = "\"v1\"";
  const std::wstring target = temp.path() + L"restored.part";

  struct Case {
    const char* name;
    std::string restoreUrl;
    void (*spoil)(const std::wstring& part);
    bool restores;
  };
  namespace fs = std::filesystem;
  const Case cases[] = {
      {"as kept", url, [](const std::wstring&) {}, true},
      {"another URL", url + "?v=2", [](const std::wstring&) {}, false},
      {"older than seven days", url,
       [](const std::wstring& part) {
         fs::last_write_time(fs::path(part), fs::file_time_type::clock::now() -
                                                 std::chrono::hours(24 * 8));
       },
       false},
      {"bytes missing", url,
       [](const std::wstring& part) { fs::resize_file(fs::path(part), 100000); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cache->Keep(url, source, kept);
    std::vector<std::wstring> entry = ListFolder(folder);
    ASSERT_EQ(entry.size(), 2u);
    for (const std::wstring& name : entry) {
      if (name.size() > 5 && name.substr(name.size() - 5) == L".part") c.spoil(folder + name);
    }
    DownloadResume got = cache->Restore(c.restoreUrl, target);
    EXPECT_EQ(got.CanResume(), c.restores);
    if (c.restores) {
      EXPECT_EQ(got.received, kept.received);
      EXPECT_EQ(got.total, kept.total);
      EXPECT_EQ(got.validator, kept.validator);
      EXPECT_EQ(ReadFileBytes(target).value_or(""), bytes.substr(0, 200000));
    } else {
      EXPECT_FALSE(PathExists(target));
      // A spoilt entry is gone; another URL's is left alone.
      EXPECT_EQ(ListFolder(folder).size(), c.restoreUrl == url ? 0u : 2u);
    }
    cache->Forget(url);
  }

  // Nothing to resume from: nothing kept.
  DownloadResume unnamed = kept;
  unnamed.validator.clear();
  cache->Keep(url, source, unnamed);
  EXPECT_TRUE(ListFolder(folder).empty());
}

}  // namespace
