// The Win32 UI loop: posted and delayed tasks run on the loop's thread in
// order, posting works from other threads, Quit ends Run, and a task bound
// to an object that is gone is skipped. A message-only window carries the
// wake-ups, so no display is needed.
#include <gtest/gtest.h>

#include "toolkit/win/win_sdk.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/base/weak_ptr.h"
#include "toolkit/core/platform.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

class UiLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    platform = tk::CreatePlatform();
    loop = platform->CreateUiLoop();
    ASSERT_NE(loop, nullptr);
    // Every test ends on its own; this only keeps a broken loop bounded.
    loop->PostDelayedTask([this] { timedOut = true; loop->Quit(); }, milliseconds(5000));
  }
  void Record(const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(what);
    threads.push_back(::GetCurrentThreadId());
  }
  std::unique_ptr<tk::Platform> platform;
  std::unique_ptr<tk::MessageLoop> loop;
  bool timedOut = false;
  std::mutex mutex;
  std::vector<std::string> events;
  std::vector<DWORD> threads;
};

TEST_F(UiLoop, PostedThenDelayedTasksRunInOrderOnTheLoopThread) {
  const auto start = Clock::now();
  Clock::duration firstDelayed{}, secondDelayed{};
  loop->PostDelayedTask([&] { Record("delayed-300-a"); firstDelayed = Clock::now() - start; },
                        milliseconds(300));
  loop->PostDelayedTask([&] { Record("delayed-100"); }, milliseconds(100));
  loop->PostTask([&] { Record("posted-1"); });
  // From a worker thread while the loop is idle or running.
  std::thread worker([&] {
    std::this_thread::sleep_for(milliseconds(20));
    loop->PostTask([&] { Record("from-worker"); });
  });
  loop->PostTask([&] { Record("posted-2"); });
  loop->PostDelayedTask(
      [&] {
        Record("delayed-300-b");
        secondDelayed = Clock::now() - start;
        loop->Quit();
      },
      milliseconds(300));
  loop->Run();
  worker.join();

  ASSERT_FALSE(timedOut);
  const std::vector<std::string> expected = {"posted-1",    "posted-2",      "from-worker",
                                             "delayed-100", "delayed-300-a", "delayed-300-b"};
  EXPECT_EQ(events, expected);
  for (DWORD id : threads) EXPECT_EQ(id, ::GetCurrentThreadId()) << "a task ran off the UI thread";
  EXPECT_GE(firstDelayed, milliseconds(300));
  EXPECT_LT(firstDelayed, milliseconds(1500));
  EXPECT_GE(secondDelayed, firstDelayed);
}

TEST_F(UiLoop, QuitLetsTheRunningTaskFinishAndDropsTheRest) {
  loop->PostTask([&] {
    loop->Quit();
    Record("quitting task finished");
  });
  loop->PostTask([&] { Record("queued after quit"); });
  loop->PostDelayedTask([&] { Record("delayed after quit"); }, milliseconds(50));
  loop->Run();
  EXPECT_EQ(events, std::vector<std::string>{"quitting task finished"});

  // The next run starts afresh.
  loop->PostTask([&] {
    Record("second run");
    loop->Quit();
  });
  loop->Run();
  ASSERT_FALSE(timedOut);
  EXPECT_EQ(events, (std::vector<std::string>{"quitting task finished", "second run"}));
}

TEST_F(UiLoop, QuitFromAnotherThreadEndsABlockedRun) {
  std::thread worker([&] {
    std::this_thread::sleep_for(milliseconds(100));
    loop->Quit();
  });
  const auto start = Clock::now();
  loop->Run();
  worker.join();
  EXPECT_FALSE(timedOut);
  EXPECT_LT(Clock::now() - start, milliseconds(2000));
}

TEST_F(UiLoop, TaskBoundToADestroyedObjectIsSkipped) {
  struct Target {
    tk::WeakPtrFactory<Target> weakFactory{this};
  };
  auto gone = std::make_unique<Target>();
  auto kept = std::make_unique<Target>();
  loop->PostTask(tk::BindWeak(gone->weakFactory.GetWeakPtr(), [&] { Record("gone, posted"); }));
  loop->PostDelayedTask(tk::BindWeak(gone->weakFactory.GetWeakPtr(), [&] { Record("gone, delayed"); }),
                        milliseconds(300));
  loop->PostDelayedTask(tk::BindWeak(kept->weakFactory.GetWeakPtr(), [&] { Record("kept, delayed"); }),
                        milliseconds(300));
  loop->PostDelayedTask([&] { loop->Quit(); }, milliseconds(350));
  gone.reset();
  loop->Run();
  ASSERT_FALSE(timedOut);
  EXPECT_EQ(events, std::vector<std::string>{"kept, delayed"});
}

TEST_F(UiLoop, TasksKeepRunningInsideANestedMessageLoop) {
  // A modal dialog or a window move runs its own GetMessage loop; tasks
  // must not wait for it to end.
  loop->PostTask([&] {
    Record("outer");
    bool done = false;
    loop->PostDelayedTask([&] { Record("inside nested loop"); done = true; }, milliseconds(50));
    MSG msg;
    while (!done && ::GetMessageW(&msg, nullptr, 0, 0) > 0) ::DispatchMessageW(&msg);
    loop->Quit();
  });
  loop->Run();
  ASSERT_FALSE(timedOut);
  EXPECT_EQ(events, (std::vector<std::string>{"outer", "inside nested loop"}));
}

}  // namespace
