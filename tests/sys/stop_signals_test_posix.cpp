#include "sys/stop_signals.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Seen {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> names;

  bool WaitFor(std::size_t count) {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, std::chrono::seconds(10), [&] { return names.size() >= count; });
  }
};

// Each stop signal reaches the handler by name on the watcher's thread,
// instead of ending the process; once the object is gone the signals'
// earlier dispositions are back.
TEST(StopSignalsTest, EachSignalReachesTheHandlerAndTheOldDispositionsReturn) {
  struct sigaction before = {};
  ASSERT_EQ(::sigaction(SIGTERM, nullptr, &before), 0);
  Seen seen;
  {
    StopSignals signals([&seen](const char* name) {
      std::lock_guard<std::mutex> hold(seen.lock);
      seen.names.push_back(name);
      seen.changed.notify_all();
    });
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
      ASSERT_EQ(::raise(signal_number), 0);
    }
    ASSERT_TRUE(seen.WaitFor(3));
    EXPECT_EQ(seen.names, (std::vector<std::string>{"SIGTERM", "SIGINT", "SIGHUP"}));
    // A new handler takes the next one; none: the signal is still caught.
    Seen other;
    signals.SetHandler([&other](const char* name) {
      std::lock_guard<std::mutex> hold(other.lock);
      other.names.push_back(name);
      other.changed.notify_all();
    });
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(other.WaitFor(1));
    signals.SetHandler(nullptr);
    ASSERT_EQ(::raise(SIGHUP), 0);
  }
  EXPECT_EQ(seen.names.size(), 3u);
  struct sigaction after = {};
  ASSERT_EQ(::sigaction(SIGTERM, nullptr, &after), 0);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  // A second watcher starts clean: nothing left over reaches it.
  Seen fresh;
  {
    StopSignals again([&fresh](const char* name) {
      std::lock_guard<std::mutex> hold(fresh.lock);
      fresh.names.push_back(name);
      fresh.changed.notify_all();
    });
    ASSERT_EQ(::raise(SIGINT), 0);
    ASSERT_TRUE(fresh.WaitFor(1));
  }
  EXPECT_EQ(fresh.names, std::vector<std::string>{"SIGINT"});
}

}  // namespace
