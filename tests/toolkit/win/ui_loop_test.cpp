// The Win32 UI loop keeps the message-loop contract
// (tests/base/message_loop_contract.h); beyond it, a second Run starts
// afresh, a task bound to an object that is gone is skipped, and tasks run
// inside a nested message loop. A message-only window carries the wake-ups,
// so no display is needed.
#include <gtest/gtest.h>

#include "toolkit/win/win_sdk.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/base/message_loop_contract.h"
#include "toolkit/base/weak_ptr.h"
#include "toolkit/core/platform.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct Win32Loop {
  std::unique_ptr<tk::Platform> platform = tk::CreatePlatform();
  std::unique_ptr<tk::MessageLoop> Create() { return platform->CreateUiLoop(); }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Win32UiLoop, MessageLoopContract, Win32Loop);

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

TEST_F(UiLoop, ASecondRunStartsAfresh) {
  loop->PostTask([&] {
    loop->Quit();
    Record("quitting task finished");
  });
  loop->PostTask([&] { Record("queued after quit"); });
  loop->PostDelayedTask([&] { Record("delayed after quit"); }, milliseconds(50));
  loop->Run();
  EXPECT_EQ(events, std::vector<std::string>{"quitting task finished"});

  // What the first run dropped stays dropped.
  loop->PostTask([&] {
    Record("second run");
    loop->Quit();
  });
  loop->Run();
  ASSERT_FALSE(timedOut);
  EXPECT_EQ(events, (std::vector<std::string>{"quitting task finished", "second run"}));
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
