// Pieces of the HTTP client that need no server: its settings, the Host
// line and the Content-Range reader.
#include <gtest/gtest.h>

#include "net/content_range.h"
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

// The answer's range decides where bytes are written: only the plain forms
// count, and a number that is signed, overflows or contradicts another
// makes the whole value unusable.
TEST(ContentRange, ReadsOnlyThePlainForms) {
  struct Case {
    const char* value;
    bool ok;
    std::int64_t first, last, total;
  };
  const Case cases[] = {
      {"bytes 0-99/100", true, 0, 99, 100},
      {"BYTES   5-5/6", true, 5, 5, 6},
      {"bytes 100-199/*", true, 100, 199, -1},
      {"bytes */4096", true, -1, -1, 4096},
      {"bytes 9223372036854775806-9223372036854775806/9223372036854775807", true,
       9223372036854775806, 9223372036854775806, 9223372036854775807},
      {"bytes 0-99/99", false},                       // last beyond the body
      {"bytes 10-9/100", false},                      // reversed
      {"bytes -1-99/100", false},                     // signed
      {"bytes +1-99/100", false},
      {"bytes 0-99/100x", false},                     // trailing text
      {"bytes 0-99", false},                          // no total
      {"bytes=0-99/100", false},                      // the request's form
      {"items 0-99/100", false},
      {"bytes0-99/100", false},
      {"bytes 0-9223372036854775808/*", false},       // overflows
      {"bytes */*", false},
      {"", false},
  };
  for (const Case& c : cases) {
    std::optional<ContentRange> range = ParseContentRange(c.value);
    ASSERT_EQ(range.has_value(), c.ok) << c.value;
    if (!c.ok) continue;
    EXPECT_EQ(range->first, c.first) << c.value;
    EXPECT_EQ(range->last, c.last) << c.value;
    EXPECT_EQ(range->total, c.total) << c.value;
  }
}

}  // namespace
