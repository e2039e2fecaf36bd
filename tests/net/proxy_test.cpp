// Transfers through the loopback proxies, chosen the way the installer
// chooses them: from the system's proxy settings or the environment. The
// proxies alone know the proxy host, so a transfer that bypasses them
// cannot reach it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/http_client.h"
#include "sys/files.h"
#include "sys/support_log.h"
#include "sys/text.h"
#include "tests/net/loopback_servers.h"
#include "tests/net/system_proxy_settings.h"
#include "tests/test_environment.h"

namespace {

class ProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    servers_ = FindLoopbackServers();
    if (!servers_) GTEST_SKIP() << "started without the loopback servers";
    target_ = temp_.path() + L"package.bin";
    logged_ = ReadLines(servers_->proxyLog).size();
  }

  // The package on the proxy host, which only the proxies can reach.
  std::string ProxiedUrl(const std::string& query = "?size=3000") const {
    return "https://" + servers_->proxyHost + ":" + std::to_string(servers_->httpsPort) +
           "/dl/package.zip" + query;
  }
  std::string Local(int port) const { return "127.0.0.1:" + std::to_string(port); }

  bool Download(HttpClient& client, const std::string& url, const std::string& resolver = "") {
    return client.Download(url.c_str(), resolver, target_, {});
  }

  // The proxy requests logged since SetUp.
  std::vector<std::string> NewRequests() {
    std::vector<std::string> lines = ReadLines(servers_->proxyLog);
    return std::vector<std::string>(lines.begin() + static_cast<long>(logged_), lines.end());
  }

  const LoopbackServers* servers_ = nullptr;
  ScopedTempDir temp_;
  std::wstring target_;
  std::size_t logged_ = 0;
};

// Each case a proxy reached through the environment variable libcurl and
// GLib read: the answer it gives, and what the client makes of it.
TEST_F(ProxyTest, EnvironmentProxy) {
  struct Case {
    const char* name;
    std::string proxy;
    bool downloads;
    const char* status;       // the proxy's answer to the tunnel
    const char* credentials;  // what it saw of ours; null: anything but good
    bool refusedCredentials;
  };
  std::string user = "proxy%20user:p%40ss%3Aw0rd@";
  const Case cases[] = {
      {"open", "http://" + Local(servers_->proxyOpenPort), true, "200", "none", false},
      {"basic", "http://" + user + Local(servers_->proxyBasicPort), true, "200", "good", false},
      // libcurl may offer empty credentials for the logged-on user.
      {"basic, no credentials", "http://" + Local(servers_->proxyBasicPort), false, "407",
       nullptr, true},
      {"refusing", "http://" + Local(servers_->proxyRefusePort), false, "403", "none", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv https_proxy("https_proxy", c.proxy);
    logged_ = ReadLines(servers_->proxyLog).size();
    const std::wstring log_path = temp_.path() + L"trace.log";
    RemoveFile(log_path);
    HttpSettings settings = servers_->Settings();
    settings.trace = SupportLog::Open(log_path);
    HttpClient client(settings);
    EXPECT_EQ(Download(client, ProxiedUrl()), c.downloads);
    EXPECT_EQ(PathExists(target_), c.downloads);
    EXPECT_EQ(client.lastProxy().refusedCredentials, c.refusedCredentials);
    // Set by us when GLib read the environment too, else left to libcurl.
    const std::string& used = client.lastProxy().proxy;
    EXPECT_TRUE(used == "default" || used == ProxyForLog(c.proxy)) << used;
    EXPECT_EQ(used.find("w0rd"), std::string::npos) << used;
    // The support log names the proxy of the attempt, never its password
    // (nor the header that carries it, which is only base64).
    std::string log = ReadFileBytes(log_path).value_or("");
    EXPECT_NE(log.find("proxy " + used + ":"), std::string::npos) << log;
    EXPECT_EQ(log.find("w0rd"), std::string::npos) << log;
    EXPECT_EQ(log.find("Authorization: Basic"), std::string::npos) << log;
    if (c.credentials && std::string(c.credentials) == "good") {
      EXPECT_NE(log.find("Proxy-Authorization: ***"), std::string::npos) << log;
    }
    std::vector<std::string> requests = NewRequests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(JsonText(requests.back(), "target"),
              servers_->proxyHost + ":" + std::to_string(servers_->httpsPort));
    EXPECT_NE(requests.back().find(std::string("\"status\":") + c.status), std::string::npos)
        << requests.back();
    if (c.credentials) {
      EXPECT_EQ(JsonText(requests.back(), "credentials"), c.credentials);
    } else {
      EXPECT_NE(JsonText(requests.back(), "credentials"), "good");
    }
  }
}

// A proxy that closes the connection after its 407 without saying so: the
// credentials in its URL must go with the first request, since libcurl
// would send the second round on the dead connection. Credentials it
// refuses are offered once more on a fresh connection, and no more.
TEST_F(ProxyTest, ProxyClosingAfterItsRefusal) {
  struct Case {
    const char* name;
    const char* user;  // the proxy URL's user part
    bool downloads;
    std::vector<std::string> seen;  // the credentials of each request
  };
  const Case cases[] = {
      {"good credentials", "proxy%20user:p%40ss%3Aw0rd@", true, {"good"}},
      {"wrong credentials", "proxy%20user:wrong@", false, {"bad", "bad"}},
      {"no credentials", "", false, {"none"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv https_proxy("https_proxy",
                          std::string("http://") + c.user + Local(servers_->proxyBasicClosePort));
    logged_ = ReadLines(servers_->proxyLog).size();
    HttpClient client(servers_->Settings());
    EXPECT_EQ(Download(client, ProxiedUrl()), c.downloads);
    EXPECT_EQ(client.lastProxy().refusedCredentials, !c.downloads);
    std::vector<std::string> seen;
    for (const std::string& request : NewRequests()) {
      seen.push_back(JsonText(request, "credentials"));
      if (seen.back() != "none") {
        EXPECT_EQ(JsonText(request, "scheme"), "Basic");
      }
    }
    EXPECT_EQ(seen, c.seen);
  }
}

// An attempt with a resolver of our own goes direct even when the
// environment names a proxy: the resolver only matters when we connect.
TEST_F(ProxyTest, ResolverAttemptGoesDirect) {
  ScopedEnv https_proxy("https_proxy", "http://" + Local(servers_->proxyRefusePort));
  HttpClient client(servers_->Settings());
  std::string url = "https://" + servers_->testHost + ":" + std::to_string(servers_->httpsPort) +
                    "/dl/package.zip?size=2000";
  EXPECT_FALSE(Download(client, url));
  EXPECT_TRUE(Download(client, url, Local(servers_->dnsPort)));
  EXPECT_EQ(client.lastProxy().proxy, "direct");
  EXPECT_EQ(NewRequests().size(), 1u);
}

// A body in ranges: every piece goes the first request's way, through the
// proxy with its credentials at once, or direct to the address our own
// resolver found (only the loopback name server knows the test host).
TEST_F(ProxyTest, PiecesTakeTheFirstRequestsRoute) {
  HttpSettings settings = servers_->Settings();
  settings.rangeThreshold = 128 * 1024;
  settings.rangeSplitSeconds = 0;
  const std::string query = "?size=1000000&etag=a";
  {
    ScopedEnv https_proxy("https_proxy", "http://proxy%20user:p%40ss%3Aw0rd@" +
                                             Local(servers_->proxyBasicClosePort));
    HttpClient client(settings);
    DownloadResume resume;
    const std::string url = ProxiedUrl(query);
    EXPECT_EQ(client.DownloadResumable(url.c_str(), "", target_, {}, resume, {}, true),
              DownloadStatus::kComplete);
    EXPECT_EQ(QueryFileSize(target_), 1000000);
    const std::vector<std::string> requests = NewRequests();
    EXPECT_GE(requests.size(), 2u) << "a tunnel for each connection";
    for (const std::string& request : requests) {
      EXPECT_EQ(JsonText(request, "credentials"), "good") << request;
    }
  }
  ScopedEnv https_proxy("https_proxy", "http://" + Local(servers_->proxyRefusePort));
  logged_ = ReadLines(servers_->proxyLog).size();
  HttpClient client(settings);
  DownloadResume resume;
  const std::string url = "https://" + servers_->testHost + ":" +
                          std::to_string(servers_->httpsPort) + "/dl/package.zip" + query;
  EXPECT_EQ(client.DownloadResumable(url.c_str(), Local(servers_->dnsPort), target_, {}, resume,
                                     {}, true),
            DownloadStatus::kComplete);
  EXPECT_EQ(QueryFileSize(target_), 1000000);
  EXPECT_TRUE(NewRequests().empty());
}

class SystemProxyTest : public ProxyTest {
 protected:
  void SetUp() override {
    std::string why = ScopedSystemProxy::Unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    ProxyTest::SetUp();
  }
  ScopedSystemProxy settings_;
};

// A manual proxy with a bypass list carries the package and the statistics
// requests; the listed hosts are reached directly.
TEST_F(SystemProxyTest, ManualProxyAndBypassList) {
  std::string proxy = Local(servers_->proxyOpenPort);
  ASSERT_TRUE(settings_.Set({proxy, "localhost;*.skip.test", ""}));

  HttpClient client(servers_->Settings());
  EXPECT_TRUE(Download(client, ProxiedUrl()));
  EXPECT_EQ(client.lastProxy().proxy, "http://" + proxy);

  ASSERT_TRUE(client.InitLibCurl());
  std::string response;
  std::string echo = "https://" + servers_->proxyHost + ":" +
                     std::to_string(servers_->httpsPort) + "/echo";
  EXPECT_EQ(client.Get(echo, response, L""), 200) << response;
  EXPECT_EQ(response.rfind("GET /echo HTTP/1.1", 0), 0u) << response;
  EXPECT_EQ(NewRequests().size(), 2u);

  std::string bypassed = "https://localhost:" + std::to_string(servers_->httpsPort) +
                         "/dl/package.zip?size=1000";
  EXPECT_TRUE(Download(client, bypassed));
  EXPECT_EQ(client.lastProxy().proxy, "default");
  EXPECT_EQ(NewRequests().size(), 2u);
}

// A proxy that refuses the tunnel fails the attempt; the resolver attempt
// after it goes direct and succeeds. One that wants credentials nobody gave
// is told apart.
TEST_F(SystemProxyTest, RefusingProxies) {
  std::string url = "https://" + servers_->testHost + ":" + std::to_string(servers_->httpsPort) +
                    "/dl/package.zip?size=2000";
  ASSERT_TRUE(settings_.Set({Local(servers_->proxyRefusePort), "", ""}));
  HttpClient client(servers_->Settings());
  EXPECT_FALSE(Download(client, url));
  EXPECT_FALSE(client.lastProxy().refusedCredentials);
  EXPECT_TRUE(Download(client, url, Local(servers_->dnsPort)));

  ASSERT_TRUE(settings_.Set({Local(servers_->proxyBasicPort), "", ""}));
  EXPECT_FALSE(Download(client, url));
  EXPECT_TRUE(client.lastProxy().refusedCredentials);
  EXPECT_FALSE(PathExists(target_));
}

// A proxy auto-config script served over HTTP picks the proxy per host.
TEST_F(SystemProxyTest, AutoConfigScript) {
  std::string script = "http://127.0.0.1:" + std::to_string(servers_->httpPort) +
                       "/proxy.pac?port=" + std::to_string(servers_->proxyOpenPort) +
                       "&direct=localhost";
  if (!settings_.Set({"", "", script})) GTEST_SKIP() << "no PAC scripts in this setting store";
  HttpClient client(servers_->Settings());
  EXPECT_TRUE(Download(client, ProxiedUrl()));
  EXPECT_EQ(client.lastProxy().proxy, "http://" + Local(servers_->proxyOpenPort));
  EXPECT_EQ(NewRequests().size(), 1u);
  std::string direct = "https://localhost:" + std::to_string(servers_->httpsPort) +
                       "/dl/package.zip?size=1000";
  EXPECT_TRUE(Download(client, direct));
  EXPECT_EQ(NewRequests().size(), 1u);
}

}  // namespace
