// A cache entry planted by someone else, or reached through a link, is
// never read: only files of the user's own, with one name and no access
// for others, in a folder of the user's own.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "install/online/download_cache.h"
#include "sys/files.h"
#include "sys/text.h"
#include "tests/test_environment.h"

namespace {

// A valid entry is kept in a download cache, its file is altered on disk, and the cache must then
// turn it down. Each case starts from a new Keep, finds the .part file by listing the folder, lets
// its plant function change it and calls Restore, which must offer nothing to resume. The end of
// the test puts the folder itself through the same kind of check, with Open returning null.
std::string Native(const std::wstring& path) { return WideToUtf8(path); }

TEST(DownloadCache, RefusesPlantedEntries) {
  ScopedTempDir temp;
  const std::wstring folder = temp.path() + L"cache/";
  std::unique_ptr<DownloadCache> cache = DownloadCache::Open(folder);
  ASSERT_TRUE(cache);
  const std::wstring source = temp.path() + L"source.part";
  ASSERT_TRUE(WriteFileBytes(source, std::string(5000, 'x')));
  const std::string url = "https://pkg.example/dl/package.zip";
  DownloadResume kept;
  // Matches the source's 5000 bytes and stays below the total, so only the planted change can
  // explain a refusal.
  kept.received = 5000;
  kept.total = 9000;
  kept.validator = "\"v1\"";
  const std::wstring target = temp.path() + L"restored.part";

  struct Case {
    const char* name;
    bool (*plant)(const std::string& part, const std::string& spare);
    bool needsRoot;
  };
  const Case cases[] = {
      {"a link to a file of ours", [](const std::string& part, const std::string& spare) {
         // The bytes stay readable through the link, so a check of size or content would not
         // notice it.
         return ::rename(part.c_str(), spare.c_str()) == 0 && ::symlink(spare.c_str(), part.c_str()) == 0;
       }, false},
      {"a second name", [](const std::string& part, const std::string& spare) {
         return ::link(part.c_str(), spare.c_str()) == 0;
       }, false},
      {"readable by others", [](const std::string& part, const std::string&) {
         return ::chmod(part.c_str(), 0644) == 0;
       }, false},
      {"another user's", [](const std::string& part, const std::string&) {
         return ::chown(part.c_str(), 65534, 65534) == 0;
       }, true},
  };
  // Outside the cache folder, so it does not count in the listing; removed after each case because
  // link fails on an existing name.
  const std::string spare = Native(temp.path() + L"spare");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && ::geteuid() != 0) continue;
    cache->Keep(url, source, kept);
    std::string part;
    for (const std::wstring& name : ListFolder(folder)) {
      if (name.size() > 5 && name.substr(name.size() - 5) == L".part") part = Native(folder + name);
    }
    ASSERT_FALSE(part.empty());
    ASSERT_TRUE(c.plant(part, spare));
    EXPECT_FALSE(cache->Restore(url, target).CanResume());
    EXPECT_FALSE(PathExists(target));
    EXPECT_TRUE(ListFolder(folder).empty()) << "the planted names are removed";
    ::unlink(spare.c_str());
  }

  // The folder itself: open to others, or a link, is not used at all.
  const std::wstring open = temp.path() + L"open/";
  // This first Open must succeed, so that the later refusal comes from the changed mode alone.
  ASSERT_TRUE(DownloadCache::Open(open));
  ASSERT_EQ(::chmod(Native(open).c_str(), 0755), 0);
  EXPECT_FALSE(DownloadCache::Open(open));
  const std::wstring linked = temp.path() + L"linked";
  ASSERT_EQ(::symlink(Native(folder).c_str(), Native(linked).c_str()), 0);
  EXPECT_FALSE(DownloadCache::Open(linked + L"/"));
}

}  // namespace
