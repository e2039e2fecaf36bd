// Pieces of the HTTP client that need no server: its settings, the Host
// line, the Content-Range reader, and how a body in ranges is split.
#include <gtest/gtest.h>

#include "net/content_range.h"
#include "net/download_transfer.h"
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
    EXPECT_EQ(s.rangeThreshold, 8 * 1024 * 1024);
    EXPECT_EQ(s.rangeConnections, 4);
    EXPECT_EQ(s.rangeSplitSeconds, 2);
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

// The pieces adjoin and cover the body from the first request's start:
// the first request's range, then pieces of the given size, the last one
// taking a remainder shorter than half a piece.
TEST(PlanPieces, CoverTheBodyInAdjoiningPiecesOfOneSize) {
  constexpr std::int64_t MB = 1024 * 1024;
  struct Case {
    const char* what;
    std::int64_t from, firstEnd, total;
    std::vector<std::int64_t> ends;  // each piece's end, in file order
  } cases[] = {
      {"33 MB", 0, 8 * MB, 33 * MB, {8 * MB, 12 * MB, 16 * MB, 20 * MB, 24 * MB, 28 * MB, 33 * MB}},
      {"a remainder of half a piece is a piece", 0, 8 * MB, 18 * MB,
       {8 * MB, 12 * MB, 16 * MB, 18 * MB}},
      {"a resumed body", 5 * MB, 13 * MB, 23 * MB + 1, {13 * MB, 17 * MB, 21 * MB, 23 * MB + 1}},
      {"less than half a piece joins the one before", 0, 8 * MB, 13 * MB, {8 * MB, 13 * MB}},
      {"just over the first range", 0, 8 * MB, 8 * MB + 1, {8 * MB, 8 * MB + 1}},
      {"the first range covers the body", 0, 8 * MB, 6 * MB, {6 * MB}},
  };
  for (const Case& c : cases) {
    const std::vector<RangePiece> pieces = PlanPieces(c.from, c.firstEnd, c.total, 4 * MB);
    std::vector<std::int64_t> ends;
    std::int64_t start = c.from;
    for (const RangePiece& p : pieces) {
      EXPECT_EQ(p.start, start) << c.what;
      EXPECT_EQ(p.done, 0) << c.what;
      start = p.end;
      ends.push_back(p.end);
    }
    EXPECT_EQ(ends, c.ends) << c.what;
  }
}

// Only the part that is whole from the first piece's start counts.
TEST(PlanPieces, TheWholePartEndsAtTheFirstIncompletePiece) {
  std::vector<RangePiece> pieces = PlanPieces(100, 200, 500, 100);
  ASSERT_EQ(pieces.size(), 4u);  // 100-200, 200-300, 300-400, 400-500
  EXPECT_EQ(ContiguousEnd(pieces), 100);
  pieces[2].done = 100;  // a later piece complete: no difference yet
  pieces[0].done = 40;
  EXPECT_EQ(ContiguousEnd(pieces), 140);
  pieces[0].done = 100;
  pieces[1].done = 7;
  EXPECT_EQ(ContiguousEnd(pieces), 207);
  pieces[1].done = 100;
  EXPECT_EQ(ContiguousEnd(pieces), 400);
  pieces[3].done = 100;
  EXPECT_EQ(ContiguousEnd(pieces), 500);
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
