#include "stats/stat_event.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "product/profile.h"
#include "stats/stat_sender.h"
#include "sys/files.h"
#include "sys/support_log.h"
#include "sys/text.h"
#include "tests/net/loopback_servers.h"
#include "tests/stats/stat_fixture.h"
#include "tests/test_environment.h"

namespace {

using Clock = std::chrono::steady_clock;
using stat_fixture::StatEvents;

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

TEST_F(StatEvents, EndpointAcceptsEventsWithTheirTagsIntact) {
  struct Case {
    const char* node;
    const char* father;
    std::string pos;
    std::string bdvid;        // in the context
    std::string sentBdvid;    // as it must arrive
  };
  const Case cases[] = {
      {"inst", "", "web", "a17", "a17"},
      {"install", "inst", "empty", "", "empty"},
      {"succeed", "install", "b (1)", "x y", "x y"},
      {"error", "install", "a#b&c", "50%+1", "50%+1"},
      {"iclose", "inst", "say \"hi\" \\ there", "tab\tx", "tab\tx"},
      // Code page 936 tags, with 0x5C as the second byte of a character,
      // once followed by a backslash of its own.
      {"inst", "", WideToCp936(L"\u4e2d\u6587"), "\x95\x5c", "\x95\x5c"},
      {"inst", "", "\x95\x5c\\n", "\xd6\xd0", "\xd6\xd0"},
  };
  for (const Case& c : cases) {
    ctx_.bdvid = c.bdvid;
    std::string record = Send(c.node, c.father, c.pos);
    EXPECT_EQ(JsonText(record, "valid"), "yes") << record;
    EXPECT_EQ(JsonText(record, "keys"), "appid,mac,appver,fathernode,node,time,pos,sign,bdvid");
    EXPECT_EQ(JsonText(record, "node"), c.node);
    EXPECT_EQ(JsonText(record, "fathernode"), c.father) << record;
    EXPECT_EQ(JsonText(record, "pos_hex"), Hex(c.pos)) << record;
    EXPECT_EQ(JsonText(record, "bdvid_hex"), Hex(c.sentBdvid)) << record;
    EXPECT_EQ(JsonText(record, "mac"), ctx_.machineId);
    EXPECT_EQ(JsonText(record, "appver"), "1.0.0.3");
  }
}

// The sign covers application, machine, node and second, not the parent
// step or the version: two events sent in one second carry the same sign,
// in different seconds different ones. A slow machine may cross a second
// between the two sends, so each pair is judged by the seconds it shows.
TEST_F(StatEvents, SignFollowsTheSecondNotTheOtherKeys) {
  ctx_.bdvid = "b";
  for (int pair = 0; pair < 3; ++pair) {
    ctx_.appVer = "1.0.0.3";
    std::string first = Send("install", "inst", "p");
    ctx_.appVer = "";  // not signed
    std::string second = Send("install", "", "q");
    EXPECT_EQ(JsonText(second, "valid"), "yes") << second;
    const bool sameSecond = JsonText(first, "time") == JsonText(second, "time");
    EXPECT_EQ(JsonText(first, "sign") == JsonText(second, "sign"), sameSecond)
        << first << "\n" << second;
  }
}

TEST_F(StatEvents, UnreachableEndpointEndsQuietly) {
  endpoint_.host = "127.0.0.1:9";
  StatSender sender(endpoint_);
  auto started = Clock::now();
  sender.Send(ctx_, "inst", "");
  sender.Shutdown(std::chrono::seconds(20));
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(12));
  EXPECT_EQ(sender.SentCount(), 1);
  EXPECT_EQ(sender.DroppedCount(), 0);
}

// No host (the profile's stat_host empty, or --no-statistics): the funnel
// is off. Nothing reaches the endpoint, and the client's trace, which
// records every lookup and connection libcurl makes, stays empty: no
// request was made and no name looked up.
TEST_F(StatEvents, NoHostSendsAndResolvesNothing) {
  ScopedTempDir temp;
  endpoint_.host.clear();
  endpoint_.http.trace = SupportLog::Open(temp.path() + L"trace.log");
  const std::size_t before = ReadLines(servers_->statLog).size();
  StatSender sender(endpoint_);
  for (const char* node : {"inst", "install", "succeed"}) sender.Send(ctx_, node, "inst");
  sender.Shutdown(std::chrono::seconds(20));
  EXPECT_EQ(sender.SentCount(), 0);
  EXPECT_EQ(sender.DroppedCount(), 0);
  EXPECT_EQ(ReadLines(servers_->statLog).size(), before);
  endpoint_.http.trace.reset();
  EXPECT_EQ(ReadFileBytes(temp.path() + L"trace.log").value_or(""), "");
}

}  // namespace
