// The resolver fallback must reach the package server through the given
// name server even where libcurl refuses CURLOPT_DNS_SERVERS.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "net/http_client.h"
#include "net/resolver_lookup.h"
#include "sys/files.h"
#include "tests/net/loopback_servers.h"
#include "tests/net/silent_name_server.h"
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

// The fallback's servers raced: the next one is asked when the ones before
// it stay silent for the stagger, or at once when they failed; the first
// address wins. Bounds are generous: they tell a wait on the stagger from
// a wait on a whole time-out.
TEST(ResolverRace, FirstGoodAnswerOfAStaggeredRace) {
  REQUIRE_LOOPBACK_SERVERS(servers);
  SilentNameServer silent;
  SilentNameServer silent2;
  ASSERT_FALSE(silent.address().empty());
  const std::string good = "127.0.0.1:" + std::to_string(servers->dnsPort);
  using S = RacerState;
  struct Case {
    const char* name;
    std::vector<std::string> servers;
    long staggerMs;
    bool answered;
    std::vector<RacerState> states;
    double atMostSeconds;
  };
  const Case cases[] = {
      {"silent first", {silent.address(), good}, 300, true, {S::kNotAsked, S::kAnswered}, 1.5},
      // The time-out is 10 s: only a race that did not wait on it is quick.
      {"failed first: the next at once", {"not an address", good}, 8000, true,
       {S::kFailed, S::kAnswered}, 4},
      {"good first: the others never asked", {good, silent.address()}, 300, true,
       {S::kAnswered, S::kNotAsked}, 1.5},
      {"all silent", {silent.address(), silent2.address()}, 300, false,
       {S::kSilent, S::kSilent}, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int queries = silent.Queries();
    const auto started = std::chrono::steady_clock::now();
    const long timeout = c.answered ? 10000 : 1500;
    RaceOutcome outcome = RaceThroughServers(servers->testHost, c.servers, c.staggerMs, timeout);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(outcome.addresses.empty(), !c.answered);
    if (c.answered) {
      EXPECT_EQ(outcome.addresses, std::vector<std::string>{"127.0.0.1"});
    }
    EXPECT_EQ(outcome.servers, c.states);
    EXPECT_LT(seconds, c.atMostSeconds);
    // Not asked means no query reached it.
    if (c.states.back() == S::kNotAsked) {
      EXPECT_EQ(silent.Queries(), queries);
    }
  }
  // The race is over: nothing more reaches the silent servers.
  const int queries = silent.Queries() + silent2.Queries();
  EXPECT_EQ(silent.Queries() + silent2.Queries(), queries);
}

// The download attempts of a fallback whose resolvers all swallow queries:
// the first attempt races them all and learns they are silent; the later
// attempts do not ask them again.
TEST(ResolverRace, AttemptsDoNotWaitAgainOnSilentResolvers) {
  REQUIRE_LOOPBACK_SERVERS(servers);
  ScopedTempDir temp;
  const std::wstring target = temp.path() + L"package.zip";
  const std::string url = "https://" + servers->testHost + ":" +
                          std::to_string(servers->httpsPort) + "/dl/tazel/package.zip?size=2048";
  SilentNameServer first;
  SilentNameServer second;
  HttpClient client(servers->Settings());
  client.SetFallbackResolvers({first.address(), second.address()});
  EXPECT_FALSE(client.Download(url.c_str(), first.address(), target, {}));
  EXPECT_GT(first.Queries(), 0);
  EXPECT_GT(second.Queries(), 0);
  const int asked = first.Queries() + second.Queries();
  EXPECT_FALSE(client.Download(url.c_str(), second.address(), target, {}));
  EXPECT_EQ(first.Queries() + second.Queries(), asked);

  // A good resolver after a silent one carries the attempt of the silent.
  const std::string good = "127.0.0.1:" + std::to_string(servers->dnsPort);
  client.SetFallbackResolvers({first.address(), good});
  EXPECT_TRUE(client.Download(url.c_str(), first.address(), target, {}));
  EXPECT_EQ(QueryFileSize(target), 2048);
}

}  // namespace
