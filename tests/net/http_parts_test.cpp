// Pieces of the HTTP client that need no server: the Host line and the
// folder chain creation.
#include <gtest/gtest.h>

#include "net/folder_chain.h"
#include "net/http_client.h"
#include "sys/files.h"
#include "tests/test_environment.h"

namespace {

// The limits the installer itself runs with (tests scale them down through
// the same settings): a download is given up once 60 s bring less than
// 1 KB/s, neither sooner nor never.
TEST(HttpSettings, ProductionLimits) {
  for (const HttpSettings& s : {HttpSettings{}, DefaultHttpSettings(), HttpClient().settings()}) {
    EXPECT_EQ(s.downloadStallTimeout, 60);
    EXPECT_EQ(s.downloadMinSpeed, 1024);
    EXPECT_EQ(s.downloadConnectTimeout, 30);
    EXPECT_EQ(s.getTimeout, 30);
  }
}

TEST(HostLine, KeepsPortAndUserPartAndStripsOnlyOuterSpaces) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://host:8443/a/b", "Host: host:8443"},
      {" https://host/x ", "Host: host"},
      {"http://user@host", "Host: user@host"},
      {"http://host?q=1", "Host: host?q=1"},
      {"host/x", ""},
      {"", ""},
  };
  for (const auto& [url, line] : cases) EXPECT_EQ(HostLineFor(url), line) << url;
}

TEST(FolderChain, CreatesEveryMissingLevel) {
  ScopedTempDir temp;
  std::wstring deep = temp.path() + L"a/b/c";
  CreateFoldersForFile(deep + L"/file.bin");
  EXPECT_TRUE(IsDirectory(deep));
  EXPECT_TRUE(CreateFolderChain(deep));  // already there
  EXPECT_FALSE(CreateFolderChain(L"no-separator-here"));
}

}  // namespace
