// The proxy choice from the answers the systems give: resolver answer
// lists, Windows manual settings with their bypass lists, and the form in
// which a proxy reaches the log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/proxy_route.h"
#include "tests/test_environment.h"

namespace {

TEST(ProxyRouteTest, FirstUsableEntryOfAnAnswerList) {
  struct Case {
    std::vector<std::string> uris;
    std::string proxy;
  };
  const Case cases[] = {
      {{"direct://"}, ""},
      {{}, ""},
      {{"http://10.0.0.1:3128", "direct://"}, "http://10.0.0.1:3128"},
      {{"direct://", "http://10.0.0.1:3128"}, ""},
      {{"HTTP://u%20x:p%40w@proxy:8080"}, "http://u%20x:p%40w@proxy:8080"},
      {{"socks://s:1080"}, "socks5://s:1080"},
      {{"ftp://f:21", "socks4a://s:1080"}, "socks4a://s:1080"},
      {{"http://", "https://secure:443"}, "https://secure:443"},
      {{"garbage", "wpad://"}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProxyFromUriList(c.uris), c.proxy) << (c.uris.empty() ? "" : c.uris[0]);
  }
}

TEST(ProxyRouteTest, ManualSettingWithBypassList) {
  struct Case {
    const char* url;
    const char* proxies;
    const char* bypass;
    const char* proxy;
  };
  const Case cases[] = {
      {"https://pkg.example.com/a", "proxy:8080", "", "http://proxy:8080"},
      {"https://pkg.example.com/a", "http=h:80;https=s:443", "", "http://s:443"},
      {"http://pkg.example.com/a", "http=h:80;https=s:443", "", "http://h:80"},
      {"https://pkg.example.com/a", "http=h:80", "", ""},
      {"https://pkg.example.com/a", "HTTPS=s:1 ; ftp=f:2", "", "http://s:1"},
      {"https://pkg.example.com/a", "socks=s:1080", "", "socks4://s:1080"},
      {"https://pkg.example.com/a", "https=https://s:443", "", "https://s:443"},
      {"https://pkg.example.com/a", "p:1", "*.example.com", ""},
      {"https://PKG.Example.COM:8443/a", "p:1", "*.EXAMPLE.com", ""},
      {"https://example.com/a", "p:1", "*.example.com", "http://p:1"},
      {"https://pkg.example.com.evil/a", "p:1", "*.example.com", "http://p:1"},
      {"https://intranet/a", "p:1", "<local>", ""},
      {"https://intranet.corp/a", "p:1", "<local>", "http://p:1"},
      {"https://10.1.2.3/a", "p:1", "foo; 10.*", ""},
      {"https://user@pkg.example.com/a", "p:1", "https://pkg.example.com", ""},
      {"https://[::1]:443/a", "p:1", "::1", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProxyFromManualSetting(c.url, c.proxies, c.bypass), c.proxy)
        << c.url << " | " << c.proxies << " | " << c.bypass;
  }
}

TEST(ProxyRouteTest, LogNeverShowsThePassword) {
  EXPECT_EQ(ProxyForLog("http://proxy:8080"), "http://proxy:8080");
  EXPECT_EQ(ProxyForLog("http://user:secret@proxy:8080"), "http://user:***@proxy:8080");
  EXPECT_EQ(ProxyForLog("http://us%3Aer:se@cr:et@proxy:8080"), "http://us%3Aer:***@proxy:8080");
  EXPECT_EQ(ProxyForLog("socks5://user@proxy:1080"), "socks5://user@proxy:1080");
}

// Whether credentials go with the first request depends on a user part in
// the proxy's URL, from the setting or from libcurl's environment variables.
TEST(ProxyRouteTest, CredentialsOfTheProxyUrl) {
  struct Case {
    const char* proxy;
    bool credentials;
  };
  const Case cases[] = {
      {"http://proxy:8080", false},       {"http://u:p@proxy:8080", true},
      {"http://u@proxy:8080", true},      {"u:p@proxy:8080", true},
      {"http://proxy:8080/a@b", false},   {"http://@proxy:8080", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ProxyHasCredentials(c.proxy), c.credentials) << c.proxy;

  // Upper-case names first: on Windows they are the same variables.
  ScopedEnv https_upper("HTTPS_PROXY", "");
  ScopedEnv all_upper("ALL_PROXY", "");
  ScopedEnv https("https_proxy", "");
  ScopedEnv http("http_proxy", "");
  ScopedEnv all("all_proxy", "http://u:p@all:1");
  EXPECT_EQ(EnvironmentProxyFor("https://pkg.example.com/a"), "http://u:p@all:1");
  {
    ScopedEnv chosen("https_proxy", "http://h:2");
    EXPECT_EQ(EnvironmentProxyFor("https://pkg.example.com/a"), "http://h:2");
    EXPECT_EQ(EnvironmentProxyFor("http://pkg.example.com/a"), "http://u:p@all:1");
  }
}

}  // namespace
