// HideUrlPasswords and HideCredentials: what of a URL or a trace reaches the
// log. ProxyForLog takes the same rule, so it is checked here too.
#include "net/credential_mask.h"

#include <gtest/gtest.h>

#include <string>

#include "net/proxy_route.h"

namespace {

TEST(CredentialMaskTest, UrlPasswordsAreHidden) {
  struct Case {
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      {"http://proxy:8080", "http://proxy:8080"},
      {"http://user:secret@proxy:8080", "http://user:***@proxy:8080"},
      {"http://user:@proxy:8080", "http://user:***@proxy:8080"},
      {"socks5://user@proxy:1080", "socks5://user@proxy:1080"},
      // A password may hold '/', ':' and '@'; the user part ends at the last '@'.
      {"http://user:se/cr/et@proxy:8080/", "http://user:***@proxy:8080/"},
      {"http://user:a/b:c@d@proxy:8080/x", "http://user:***@proxy:8080/x"},
      {"http://us%3Aer:se@cr:et@proxy:8080", "http://us%3Aer:***@proxy:8080"},
      // A query or fragment is no user part, nor is text without "://".
      {"https://host/get?mail=a@b.c", "https://host/get?mail=a@b.c"},
      {"https://host:443/get?mail=a:b@c", "https://host:443/get?mail=a:b@c"},
      {"https://host/a#x:y@z", "https://host/a#x:y@z"},
      {"user:secret@proxy:8080", "user:secret@proxy:8080"},
      // libcurl's trace: a URL ends at a blank or a quote; every URL counts.
      {"Uses proxy env variable https_proxy == 'http://u:p/w@h:3128'",
       "Uses proxy env variable https_proxy == 'http://u:***@h:3128'"},
      {"from http://a:b@h1 to \"https://c:d/e@h2/f\"\r",
       "from http://a:***@h1 to \"https://c:***@h2/f\"\r"},
      {"", ""},
      {"://", "://"},
      {"://:@", "://:***@"},
  };
  for (const Case& c : cases) EXPECT_EQ(HideUrlPasswords(c.text), c.shown) << c.text;
}

TEST(CredentialMaskTest, ProxyForLogTakesTheSameRuleWithOrWithoutAScheme) {
  EXPECT_EQ(ProxyForLog("http://user:pa/ss@proxy:8080"), "http://user:***@proxy:8080");
  EXPECT_EQ(ProxyForLog("user:pa/ss@proxy:8080"), "user:***@proxy:8080");
  EXPECT_EQ(ProxyForLog("proxy:8080"), "proxy:8080");
}

TEST(CredentialMaskTest, TraceHidesAuthorizationValuesAndUrlPasswords) {
  const std::string trace =
      "GET / HTTP/1.1\r\n"
      "authorization: Basic dXNlcjpwYXNz\r\n"
      "Proxy-Authorization: Digest username=\"u\"\r\n"
      "Referer: https://u:p@host/\r\n"
      "X-Authorization-Note: kept\r\n";
  EXPECT_EQ(HideCredentials(trace.data(), trace.size()),
            "GET / HTTP/1.1\r\n"
            "authorization: ***\n"
            "Proxy-Authorization: ***\n"
            "Referer: https://u:***@host/\r\n"
            "X-Authorization-Note: kept\r\n");
  EXPECT_EQ(HideCredentials("", 0), "");
}

}  // namespace
