#include "stats/stat_event.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

#include "net/http_client.h"
#include "product/profile.h"
#include "stats/stat_sender.h"
#include "sys/files.h"
#include "sys/support_log.h"
#include "sys/text.h"
#include "tests/net/loopback_servers.h"
#include "tests/test_environment.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

class StatEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    servers_ = FindLoopbackServers();
    if (!servers_) GTEST_SKIP() << "started without the loopback servers";
    endpoint_.host = "127.0.0.1:" + std::to_string(servers_->httpsPort);
    endpoint_.http = servers_->Settings();
    ctx_.appId = kProductId;
    ctx_.machineId = "0123456789abcdef0123456789abcdef";
    ctx_.appVer = "1.0.0.3";
  }
  // Sends one event through a sender of its own, which ends once the
  // endpoint has answered, and returns the endpoint's record of it.
  std::string Send(const char* node, const char* father, const std::string& pos) {
    std::size_t before = ReadLines(servers_->statLog).size();
    ctx_.pos = pos;
    StatSender sender(endpoint_);
    sender.Send(ctx_, node, father);
    sender.Shutdown(std::chrono::seconds(20));
    EXPECT_EQ(sender.SentCount(), 1);
    std::vector<std::string> lines = ReadLines(servers_->statLog);
    if (lines.size() != before + 1) {
      ADD_FAILURE() << "the endpoint recorded " << lines.size() - before << " events";
      return {};
    }
    return lines.back();
  }

  const LoopbackServers* servers_ = nullptr;
  StatEndpoint endpoint_;
  InstallContext ctx_;
};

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

class StatSenderTest : public StatEvents {
 protected:
  void TearDown() override {
    if (servers_) SetEndpointDelay(0);
  }
  // The endpoint reads (and records) each request, then answers only `ms`
  // later.
  void SetEndpointDelay(int ms) {
    HttpClient client(servers_->Settings());
    client.InitLibCurl();
    std::string response;
    ASSERT_EQ(client.Get(servers_->Https("/_control?stat_delay=" + std::to_string(ms)), response,
                         L""),
              200);
  }
  std::vector<std::string> RecordsSince(std::size_t before) {
    std::vector<std::string> lines = ReadLines(servers_->statLog);
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before));
    return lines;
  }
  // A member of each record, in the order the endpoint accepted the
  // requests' connections: each request comes on a connection of its own,
  // and two sent back to back may be logged in either order by the
  // endpoint's threads.
  std::vector<std::string> ValuesSince(std::size_t before, const char* key) {
    std::vector<std::string> records = RecordsSince(before);
    auto connection = [](const std::string& record) {
      std::size_t at = record.find("\"connection\":");
      return at == std::string::npos ? -1 : std::atoll(record.c_str() + at + 13);
    };
    std::stable_sort(records.begin(), records.end(),
                     [&](const std::string& a, const std::string& b) {
                       return connection(a) < connection(b);
                     });
    std::vector<std::string> values;
    for (const std::string& record : records) values.push_back(JsonText(record, key));
    return values;
  }
  // The endpoint's clock when it read the request, in seconds.
  static double ReceivedAt(const std::string& record) {
    std::size_t at = record.find("\"received_at\":");
    return at == std::string::npos ? -1 : std::atof(record.c_str() + at + 14);
  }
  // Waits (bounded) until the endpoint has read `count` events since
  // `before`.
  bool AwaitRecords(std::size_t before, std::size_t count) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (RecordsSince(before).size() < count) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
};

// Each request goes out when its event happens: with an endpoint that
// answers 4 s late, one request after the other would take 4 s per event;
// side by side the endpoint reads all three within a moment, still in the
// order they were queued.
TEST_F(StatSenderTest, RequestsGoOutSideBySideInTheirOrder) {
  SetEndpointDelay(4000);
  std::size_t before = ReadLines(servers_->statLog).size();
  StatSender sender(endpoint_);
  auto started = Clock::now();
  sender.Send(ctx_, "inst", "", std::chrono::milliseconds(300));
  sender.Send(ctx_, "install", "inst");
  sender.Send(ctx_, "error", "install");
  EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(100)) << "the caller waited";
  ASSERT_TRUE(AwaitRecords(before, 3));
  std::vector<std::string> records = RecordsSince(before);
  EXPECT_LT(ReceivedAt(records[2]) - ReceivedAt(records[0]), 2.5)
      << "a later event waited for an earlier answer";
  sender.Shutdown(std::chrono::seconds(30));
  EXPECT_EQ(ValuesSince(before, "node"), (std::vector<std::string>{"inst", "install", "error"}));
  EXPECT_EQ(sender.SentCount(), 3);
  EXPECT_EQ(sender.DroppedCount(), 0);
  sender.Send(ctx_, "late", "");  // after the end: ignored
  EXPECT_EQ(sender.SentCount(), 3);
}

// The end waits for answers instead of dropping what is still queued: the
// first event's delay is cut short, the slow answers are awaited.
TEST_F(StatSenderTest, TheEndDeliversEveryQueuedEvent) {
  SetEndpointDelay(2000);
  std::size_t before = ReadLines(servers_->statLog).size();
  StatSender sender(endpoint_);
  sender.Send(ctx_, "inst", "", std::chrono::milliseconds(1000));
  sender.Send(ctx_, "install", "inst");
  sender.Send(ctx_, "succeed", "install");
  sender.Shutdown(std::chrono::seconds(30));
  EXPECT_EQ(ValuesSince(before, "node"), (std::vector<std::string>{"inst", "install", "succeed"}));
  EXPECT_EQ(ValuesSince(before, "valid"), (std::vector<std::string>{"yes", "yes", "yes"}));
  EXPECT_EQ(sender.SentCount(), 3);
  EXPECT_EQ(sender.DroppedCount(), 0);
}

// An endpoint that reads but never answers holds the end only as long as
// allowed; the events reached it all the same.
TEST_F(StatSenderTest, TheEndCutsShortWhatTheEndpointNeverAnswers) {
  SetEndpointDelay(60000);
  std::size_t before = ReadLines(servers_->statLog).size();
  StatSender sender(endpoint_);
  sender.Send(ctx_, "install", "inst");
  sender.Send(ctx_, "iclose", "inst");
  ASSERT_TRUE(AwaitRecords(before, 2));
  auto started = Clock::now();
  sender.Shutdown(std::chrono::milliseconds(500));
  EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(2500));
  EXPECT_EQ(ValuesSince(before, "node"), (std::vector<std::string>{"install", "iclose"}));
  EXPECT_EQ(sender.SentCount(), 0);
  EXPECT_EQ(sender.DroppedCount(), 2);
}

// More events than requests may be open at once: the rest wait for a free
// one, and the order holds across them.
TEST_F(StatSenderTest, ManyEventsWaitForARequestAndKeepTheirOrder) {
  SetEndpointDelay(500);
  std::size_t before = ReadLines(servers_->statLog).size();
  StatSender sender(endpoint_);
  std::vector<std::string> tags;
  for (int i = 0; i < 3 * StatSender::kMaxRequests; ++i) {
    tags.push_back(FormatText("n%02d", i));
    ctx_.pos = tags.back();
    sender.Send(ctx_, "install", "inst");
  }
  sender.Shutdown(std::chrono::seconds(50));
  EXPECT_EQ(ValuesSince(before, "pos"), tags);
  EXPECT_EQ(sender.SentCount(), static_cast<int>(tags.size()));
  EXPECT_EQ(sender.DroppedCount(), 0);
}

// An idle sender's thread sleeps until there is an event or the end, and
// the end must wake it however the two threads interleave: many short lives,
// several at once so that threads are preempted at odd moments, give the
// interleavings their chance. A lost wake-up hangs Shutdown, which the
// watchdog turns into a failure instead of a stuck test.
TEST(StatSenderEnd, AnIdleSenderAlwaysEnds) {
  StatEndpoint endpoint;
  endpoint.host = "127.0.0.1:9";
  constexpr int kLoops = 4;
  // A bound on lives and one on time: where a short sleep lasts a
  // millisecond or more (Windows), the time ends the loop first.
  constexpr int kLives = 10000;
  const Clock::time_point enough = Clock::now() + std::chrono::seconds(8);
  std::promise<void> done[kLoops];
  std::vector<std::thread> loops;
  for (std::promise<void>& loopDone : done) {
    loops.emplace_back([&loopDone, endpoint, enough] {
      for (int i = 0; i < kLives && Clock::now() < enough; ++i) {
        StatSender sender(endpoint);
        std::this_thread::sleep_for(std::chrono::microseconds(50));  // its thread is asleep
        sender.Shutdown(std::chrono::milliseconds(0));
      }
      loopDone.set_value();
    });
  }
  for (std::promise<void>& loopDone : done) {
    if (loopDone.get_future().wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
      ADD_FAILURE() << "Shutdown never woke an idle sender's thread";
      std::fflush(stdout);
      std::_Exit(1);
    }
  }
  for (std::thread& loop : loops) loop.join();
}

}  // namespace
