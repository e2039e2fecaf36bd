// The sender's queue and thread against the loopback endpoint: requests
// side by side in their order, the end that delivers what is queued or
// cuts short what is never answered, and an end that always comes.
#include "stats/stat_sender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "net/http_client.h"
#include "sys/files.h"
#include "sys/text.h"
#include "tests/net/loopback_servers.h"
#include "tests/stats/stat_fixture.h"
#include "tests/test_environment.h"

namespace {

using Clock = std::chrono::steady_clock;
using stat_fixture::StatEvents;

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
