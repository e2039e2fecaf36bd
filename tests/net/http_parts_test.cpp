// Pieces of the HTTP client that need no server: its settings and the Host
// line.
#include <gtest/gtest.h>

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

}  // namespace
