#include "toolkit/base/message_loop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>


namespace {

using namespace std::chrono_literals;

TEST(TaskLoopTest, RunsTasksInPostingOrderAndDelayedOnesAfterTheirDelay) {
  tk::TaskLoop loop;
  std::string order;
  auto start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration delayed_at{};
  loop.PostDelayedTask([&] {
    order += "D";
    delayed_at = std::chrono::steady_clock::now() - start;
    loop.Quit();
  }, 300ms);
  loop.PostDelayedTask([&] { order += "d"; }, 100ms);
  for (char c : std::string("abc")) loop.PostTask([&order, c] { order += c; });
  // Posted from another thread while the loop runs.
  std::thread other([&] { loop.PostTask([&] { order += "x"; }); });
  loop.Run();
  other.join();
  EXPECT_EQ(order.substr(0, 3), "abc");
  EXPECT_EQ(order.back(), 'D');
  EXPECT_NE(order.find('d'), std::string::npos);
  EXPECT_LT(order.find('d'), order.find('D'));
  EXPECT_GE(delayed_at, 300ms);
}

TEST(TaskLoopTest, QuitLetsTheRunningTaskFinishAndDropsTheRest) {
  tk::TaskLoop loop;
  std::string order;
  loop.PostTask([&] {
    loop.Quit();
    order += "running-finished";
  });
  loop.PostTask([&] { order += "dropped"; });
  loop.Run();
  EXPECT_EQ(order, "running-finished");
}

}  // namespace
