#include <gtest/gtest.h>

#include "net/http_client.h"
#include "sys/files.h"
#include "tests/net/loopback_servers.h"
#include "tests/test_environment.h"

namespace {

TEST(HttpGet, WithoutTransferHandleOrUrl) {
  HttpClient client{HttpSettings{}};
  std::string response = "untouched";
  EXPECT_EQ(client.Get("", response, L""), 0);
  EXPECT_EQ(response, "untouched");
  EXPECT_EQ(client.Get("http://127.0.0.1:1/", response, L""), 48);
  EXPECT_EQ(response, "InitLibCurl is not invoked");
}

TEST(HttpGet, AnswersAndFailures) {
  REQUIRE_LOOPBACK_SERVERS(servers);
  struct Case {
    std::string url;
    int status;
    std::string response;  // exact, or a prefix when `prefix` is set
    bool prefix;
  };
  const Case cases[] = {
      {servers->Https("/bytes?hex=616263"), 200, "abc", false},
      // Error pages are answers: status and body come back.
      {servers->Https("/x?status=404"), 404, "error page 404", false},
      {servers->Https("/x?status=500"), 500, "error page 500", false},
      // The body ends before a NUL; malformed UTF-8 becomes U+FFFD.
      {servers->Https("/bytes?hex=6162006364"), 200, "ab", false},
      {servers->Https("/bytes?hex=61ff62"), 200, "a\xef\xbf\xbd" "b", false},
      {servers->Https("/bytes?hex=e4b8ad"), 200, "\xe4\xb8\xad", false},
      // Redirects are followed, a bounded number of times and only to HTTPS.
      {servers->Https("/x?redirect=2&size=5"), 200, "", false},  // bytes 0.. end at the NUL
      {servers->Https("/x?loop=1"), 302, curl_easy_strerror(CURLE_TOO_MANY_REDIRECTS), false},
      {servers->Https("/x?to_http=1"), 302, curl_easy_strerror(CURLE_UNSUPPORTED_PROTOCOL),
       false},
      // Without a scheme the request goes out as plain HTTP.
      {"127.0.0.1:" + std::to_string(servers->httpPort) + "/echo", 200,
       "GET /echo HTTP/1.1", true},
      // Transfer failures: no status, libcurl's message.
      {"https://127.0.0.1:" + std::to_string(servers->httpPort) + "/echo", 0,
       curl_easy_strerror(CURLE_SSL_CONNECT_ERROR), false},
      {"https://127.0.0.1:" + std::to_string(servers->untrustedPort) + "/echo", 0,
       curl_easy_strerror(CURLE_PEER_FAILED_VERIFICATION), false},
      {"https://127.0.0.1:" + std::to_string(servers->wrongHostPort) + "/echo", 0,
       curl_easy_strerror(CURLE_PEER_FAILED_VERIFICATION), false},
  };
  for (const Case& c : cases) {
    HttpClient client(servers->Settings());
    ASSERT_TRUE(client.InitLibCurl());
    std::string response;
    EXPECT_EQ(client.Get(c.url, response, L""), c.status) << c.url;
    if (c.prefix) {
      EXPECT_EQ(response.substr(0, c.response.size()), c.response) << c.url;
    } else {
      EXPECT_EQ(response, c.response) << c.url;
    }
  }
}

TEST(HttpGet, SendsTheFixedHeadersWithHostLine) {
  REQUIRE_LOOPBACK_SERVERS(servers);
  HttpClient client(servers->Settings());
  ASSERT_TRUE(client.InitLibCurl());
  std::string response;
  ASSERT_EQ(client.Get(servers->Https("/echo"), response, L""), 200);
  for (const char* line :
       {"Accept: */*", "Accept-Language: zh-CN",
        "User-Agent: Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36",
        "Connection: Keep-Alive"}) {
    EXPECT_NE(response.find(line), std::string::npos) << line << "\n" << response;
  }
  std::string host = "Host: 127.0.0.1:" + std::to_string(servers->httpsPort) + "\n";
  EXPECT_NE(response.find(host), std::string::npos) << response;
  // The client is reusable, and each answer replaces the previous one.
  ASSERT_EQ(client.Get(servers->Https("/bytes?hex=7a"), response, L""), 200);
  EXPECT_EQ(response, "z");
}

TEST(HttpGet, MirrorFileGetsTheRawBodyInFreshFolders) {
  REQUIRE_LOOPBACK_SERVERS(servers);
  ScopedTempDir temp;
  std::wstring mirror = temp.path() + L"new/sub/mirror.bin";
  HttpClient client(servers->Settings());
  ASSERT_TRUE(client.InitLibCurl());
  std::string response;
  ASSERT_EQ(client.Get(servers->Https("/bytes?hex=61ff00"), response, L""), 200);
  ASSERT_EQ(client.Get(servers->Https("/bytes?hex=61ff00"), response, mirror), 200);
  EXPECT_EQ(ReadFileBytes(mirror), std::string("a\xff\x00", 3));
  // A second Get starts the mirror over.
  ASSERT_EQ(client.Get(servers->Https("/bytes?hex=62"), response, mirror), 200);
  EXPECT_EQ(ReadFileBytes(mirror), std::string("b"));
}

}  // namespace
