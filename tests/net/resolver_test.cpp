// The resolver fallback must reach the package server through the given
// name server even where libcurl refuses CURLOPT_DNS_SERVERS.
#include <gtest/gtest.h>

#include <chrono>

#include "net/http_client.h"
#include "net/resolver_lookup.h"
#include "sys/files.h"
#include "tests/net/loopback_servers.h"
#include "tests/test_environment.h"

namespace {

int QueriesFor(const LoopbackServers& servers) {
  int count = 0;
  for (const std::string& line : ReadLines(servers.dnsLog)) {
    if (JsonText(line, "name") == servers.testHost) ++count;
  }
  return count;
}

TEST(ResolverLookup, AsksOnlyTheGivenServer) {
  REQUIRE_LOOPBACK_SERVERS(servers);
  std::string dns = "127.0.0.1:" + std::to_string(servers->dnsPort);
  int before = QueriesFor(*servers);
  EXPECT_EQ(LookupThroughServers(servers->testHost, dns, 2000),
            std::vector<std::string>{"127.0.0.1"});
  EXPECT_GT(QueriesFor(*servers), before);
  EXPECT_TRUE(LookupThroughServers("unknown.invalid", dns, 2000).empty());
  EXPECT_TRUE(LookupThroughServers(servers->testHost, "not an address", 2000).empty());

  auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(LookupThroughServers(servers->testHost, "127.0.0.1:9", 1000).empty());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
}

TEST(ResolverFallback, DownloadReachesTheServerOnlyThroughTheGivenResolver) {
  REQUIRE_LOOPBACK_SERVERS(servers);
  ScopedTempDir temp;
  std::wstring target = temp.path() + L"package.zip";
  std::string url = "https://" + servers->testHost + ":" + std::to_string(servers->httpsPort) +
                    "/dl/tazel/package.zip?size=2048";
  HttpClient client(servers->Settings());

  EXPECT_FALSE(client.Download(url.c_str(), "", target, {}));
  int before = QueriesFor(*servers);
  std::string dns = "127.0.0.1:" + std::to_string(servers->dnsPort);
  EXPECT_TRUE(client.Download(url.c_str(), dns, target, {}));
  EXPECT_EQ(QueryFileSize(target), 2048);
  EXPECT_GT(QueriesFor(*servers), before);

  // A resolver that does not answer ends the attempt in bounded time.
  auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(client.Download(url.c_str(), "127.0.0.1:9", target, {}));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
  EXPECT_FALSE(PathExists(target));
}

}  // namespace
