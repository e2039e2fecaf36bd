// The contract of every message loop (toolkit/base/message_loop.h), written
// once and run over each loop: the plain TaskLoop (tests/base), the window
// host's UI loop on a display (tests/gui) and the Win32 loop without one
// (toolkit/win/tests). Each loop's own extras stay in its own test file.
//
// An instantiation names an environment type with
//   std::unique_ptr<tk::MessageLoop> Create();
// that returns the loop to test, or null when it cannot run here (the test
// is then skipped). The environment lives as long as the test and outlives
// the loop, so it can end whatever Create needed.
//
//   INSTANTIATE_TYPED_TEST_SUITE_P(TaskLoop, MessageLoopContract, PlainLoop);
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/base/message_loop.h"

template <class Env>
class MessageLoopContract : public ::testing::Test {
 protected:
  using Clock = std::chrono::steady_clock;

  struct Entry {
    std::string name;
    std::thread::id thread;
    Clock::duration at;
  };

  void SetUp() override {
    loop_ = env_.Create();
    if (!loop_) GTEST_SKIP() << "this loop cannot run here";
    start_ = Clock::now();
  }
  void TearDown() override { loop_.reset(); }

  // Runs the loop with a time limit, so a lost wake-up or Quit fails the
  // test instead of hanging it.
  void RunWithLimit(std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    std::atomic<bool> done{false};
    bool timedOut = false;
    std::thread watchdog([&] {
      const auto until = Clock::now() + limit;
      while (!done && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!done) {
        timedOut = true;
        loop_->Quit();
      }
    });
    loop_->Run();
    done = true;
    watchdog.join();
    ASSERT_FALSE(timedOut) << "the loop did not quit by itself";
  }
  tk::Task Record(const std::string& name) {
    return [this, name] {
      std::lock_guard<std::mutex> lock(mutex_);
      log_.push_back({name, std::this_thread::get_id(), Clock::now() - start_});
    };
  }
  std::vector<Entry> Log() {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const Entry& e : Log()) names.push_back(e.name);
    return names;
  }
  // Where `name` ran in the log; -1 when it did not run.
  int IndexOf(const std::string& name) {
    const std::vector<std::string> names = Names();
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return static_cast<int>(i);
    }
    return -1;
  }

  Env env_;
  std::unique_ptr<tk::MessageLoop> loop_;
  Clock::time_point start_;
  std::mutex mutex_;
  std::vector<Entry> log_;
};

TYPED_TEST_SUITE_P(MessageLoopContract);

// Tasks run on the thread that runs the loop, those of one poster in
// posting order, delayed ones never before their delay and in due order;
// a post from another thread wakes a waiting loop.
TYPED_TEST_P(MessageLoopContract, TasksRunInOrderOnTheLoopThreadAndDelayedOnesAfterTheirDelay) {
  using std::chrono::milliseconds;
  tk::MessageLoop& loop = *this->loop_;
  loop.PostDelayedTask(this->Record("late300"), milliseconds(300));
  loop.PostDelayedTask(this->Record("late100"), milliseconds(100));
  loop.PostTask(this->Record("a"));
  loop.PostTask(this->Record("b"));
  std::thread worker([&] {
    std::this_thread::sleep_for(milliseconds(50));
    for (int i = 0; i < 50; ++i) loop.PostTask(this->Record("w" + std::to_string(i)));
    loop.PostDelayedTask([&] { loop.Quit(); }, milliseconds(400));
  });
  this->RunWithLimit();
  worker.join();

  const std::vector<std::string> names = this->Names();
  ASSERT_EQ(names.size(), 54u);
  EXPECT_EQ(names[0], "a");
  EXPECT_EQ(names[1], "b");
  for (int i = 1; i < 50; ++i) {
    EXPECT_LT(this->IndexOf("w" + std::to_string(i - 1)), this->IndexOf("w" + std::to_string(i)));
  }
  EXPECT_LT(this->IndexOf("late100"), this->IndexOf("late300"));
  for (const auto& e : this->Log()) {
    EXPECT_EQ(e.thread, std::this_thread::get_id()) << e.name << " ran off the loop's thread";
    if (e.name == "late100") {
      EXPECT_GE(e.at, milliseconds(100));
    }
    if (e.name == "late300") {
      EXPECT_GE(e.at, milliseconds(300));
    }
  }
}

TYPED_TEST_P(MessageLoopContract, QuitLetsTheRunningTaskFinishAndDropsTheRest) {
  tk::MessageLoop& loop = *this->loop_;
  loop.PostTask([&] {
    this->Record("running")();
    loop.Quit();
    loop.PostTask(this->Record("posted after quit"));
    this->Record("running, after quit")();
  });
  loop.PostTask(this->Record("queued"));
  loop.PostDelayedTask(this->Record("delayed"), std::chrono::milliseconds(1));
  this->RunWithLimit();
  EXPECT_EQ(this->Names(), (std::vector<std::string>{"running", "running, after quit"}));
}

TYPED_TEST_P(MessageLoopContract, QuitFromAnotherThreadEndsAWaitingRun) {
  tk::MessageLoop& loop = *this->loop_;
  std::thread worker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    loop.Quit();
  });
  this->RunWithLimit();
  worker.join();
  EXPECT_TRUE(this->Names().empty());
}

REGISTER_TYPED_TEST_SUITE_P(MessageLoopContract,
                            TasksRunInOrderOnTheLoopThreadAndDelayedOnesAfterTheirDelay,
                            QuitLetsTheRunningTaskFinishAndDropsTheRest,
                            QuitFromAnotherThreadEndsAWaitingRun);
