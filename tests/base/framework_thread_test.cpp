/*
 * Runs framework threads both as threads of their own and on the caller's thread, checking the
 * order of the start hook, tasks and clean-up hook, and what quitting does to them. Tasks are
 * posted by thread number, which works inside the start hook already and fails after clean-up.
 */
#include "toolkit/base/framework_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "toolkit/base/thread_registry.h"

namespace {

using namespace std::chrono_literals;

constexpr int kWorkerId = 41;

class RecordingThread : public tk::FrameworkThread {
 public:
  RecordingThread() : FrameworkThread("Global Misc Thread", kWorkerId) {}
  std::string log;  // written on the thread only
  std::thread::id init_thread, cleanup_thread;

 protected:
  void Init() override {
    init_thread = std::this_thread::get_id();
    log += "init;";
  }
  void Cleanup() override {
    cleanup_thread = std::this_thread::get_id();
    log += "cleanup;";
  }
};

TEST(FrameworkThreadTest, TasksRunOnTheThreadInOrderBetweenInitAndCleanup) {
  RecordingThread worker;
  ASSERT_TRUE(worker.Start());
  EXPECT_TRUE(worker.IsRunning());
  std::thread::id task_thread;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(tk::PostToThread(kWorkerId, [&worker, i] { worker.log += std::to_string(i); }));
  }
  std::promise<void> done;
  tk::PostToThread(kWorkerId, [&] {
    task_thread = std::this_thread::get_id();
    done.set_value();
  });
  // Tasks run in posting order, so once this one is done the five digits are in the log; quitting
  // earlier could drop queued tasks.
  done.get_future().wait();
  worker.Quit();
  EXPECT_TRUE(worker.Join());
  // Join has ended the thread, so its log can be read here without a lock.
  EXPECT_EQ(worker.log, "init;01234cleanup;");
  EXPECT_EQ(worker.init_thread, task_thread);
  EXPECT_EQ(worker.cleanup_thread, task_thread);
  EXPECT_NE(task_thread, std::this_thread::get_id());
  // Unregistered with its clean-up: posts fail and drop the task.
  EXPECT_FALSE(tk::PostToThread(kWorkerId, [] { FAIL(); }));
  EXPECT_FALSE(tk::PostDelayedToThread(kWorkerId, [] { FAIL(); }, 1ms));
}

TEST(FrameworkThreadTest, QuitWaitsForTheRunningTask) {
  RecordingThread worker;
  ASSERT_TRUE(worker.Start());
  std::promise<void> started;
  std::atomic<bool> finished{false};
  tk::PostToThread(kWorkerId, [&] {
    started.set_value();
    std::this_thread::sleep_for(200ms);
    finished = true;
  });
  // Quit must arrive while the task sleeps; without this wait it could come before the task began.
  started.get_future().wait();
  worker.Quit();
  ASSERT_TRUE(worker.Join());
  EXPECT_TRUE(finished);
}

TEST(FrameworkThreadTest, RunOnCurrentThreadWithDelayedQuit) {
  constexpr int kUiId = 40;
  class UiThread : public tk::FrameworkThread {
   public:
    UiThread() : FrameworkThread("MainThread", kUiId) {}
    std::chrono::steady_clock::duration waited{};

   protected:
    void Init() override {
      auto start = std::chrono::steady_clock::now();
      // The thread is already registered while Init runs, so this post finds it. The task also
      // ends the loop, without which RunOnCurrentThread would not return.
      tk::PostDelayedToThread(kUiId, [this, start] {
        waited = std::chrono::steady_clock::now() - start;
        tk::QuitThread(kUiId);
      }, 300ms);
    }
  } ui;
  ui.RunOnCurrentThread(std::make_unique<tk::TaskLoop>());
  EXPECT_GE(ui.waited, 300ms);
  EXPECT_FALSE(ui.IsRunning());
}

}  // namespace
