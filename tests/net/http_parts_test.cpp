// Pieces of the HTTP client that need no server: its settings, the Host
// line, and how a body in ranges is split.
#include <gtest/gtest.h>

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
  }
}

// The pieces adjoin and cover the rest of the body; the first request's
// connection gets a second piece only when a fair share is larger than its
// first range, and no piece of the rest is below the least size.
TEST(PlanPieces, SharesTheRestFairlyInAdjoiningPieces) {
  constexpr std::int64_t MB = 1024 * 1024;
  struct Case {
    const char* what;
    std::int64_t from, firstEnd, total;
    int connections;
    std::vector<std::int64_t> ends;  // each piece's end, in file order
  } cases[] = {
      {"33 MB: three pieces after the first", 0, 8 * MB, 33 * MB, 4,
       {8 * MB, 8 * MB + 25 * MB / 3, 8 * MB + 50 * MB / 3, 33 * MB}},
      {"108 MB: the first connection's share goes on", 0, 8 * MB, 108 * MB, 4,
       {8 * MB, 27 * MB, 54 * MB, 81 * MB, 108 * MB}},
      {"a resumed body", 5 * MB, 13 * MB, 21 * MB, 4,
       {13 * MB, 13 * MB + 8 * MB / 3, 13 * MB + 16 * MB / 3, 21 * MB}},
      {"a rest below the least piece is one piece", 0, 8 * MB, 9 * MB, 4, {8 * MB, 9 * MB}},
      {"two connections", 0, 8 * MB, 12 * MB, 2, {8 * MB, 12 * MB}},
      {"one connection", 0, 8 * MB, 20 * MB, 1, {8 * MB, 20 * MB}},
      {"the first range covers the body", 0, 8 * MB, 6 * MB, 4, {6 * MB}},
  };
  for (const Case& c : cases) {
    const std::vector<RangePiece> pieces =
        PlanPieces(c.from, c.firstEnd, c.total, c.connections, 2 * MB);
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
  std::vector<RangePiece> pieces = PlanPieces(100, 200, 500, 4, 10);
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
