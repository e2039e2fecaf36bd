// The window host's UI loop keeps the message-loop contract
// (tests/base/message_loop_contract.h), and a task bound to a window that
// has been destroyed is skipped. Needs a display; without one every test is
// skipped.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sys/resources.h"
#include "tests/base/message_loop_contract.h"
#include "toolkit/base/thread_registry.h"
#include "toolkit/core/platform.h"
#include "toolkit/core/toolkit.h"
#include "toolkit/core/window.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A real platform loop runs on the test's own thread while a worker thread posts tasks to it by
// thread id. SetUp registers the loop under that id, and the tasks made by Record append to a log
// that a mutex guards and Names reads back. RunWithLimit blocks until the loop quits. HostLoop is
// separate: it hands the same kind of loop to the shared contract suite.
constexpr int kUiThread = 0;

// The host's loop, on the display the platform opens.
struct HostLoop {
  std::unique_ptr<tk::Platform> platform;
  bool initialized = false;
  // Returns null when Initialize fails; the destructor then leaves out Shutdown, which pairs only
  // with a successful Initialize.
  std::unique_ptr<tk::MessageLoop> Create() {
    platform = tk::CreatePlatform();
    initialized = platform->Initialize();
    return initialized ? platform->CreateUiLoop() : nullptr;
  }
  ~HostLoop() {
    if (initialized) platform->Shutdown();
  }
};

INSTANTIATE_TYPED_TEST_SUITE_P(HostUiLoop, MessageLoopContract, HostLoop);

struct Entry {
  std::string name;
  std::thread::id thread;
  long long atMs;
};

class UiLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform = tk::CreatePlatform();
    if (!platform->Initialize()) GTEST_SKIP() << "no display";
    loop = platform->CreateUiLoop();
    start = Clock::now();
    ASSERT_TRUE(tk::RegisterThread(kUiThread, loop.get()));
  }
  void TearDown() override {
    // TearDown also runs after a skip in SetUp, when nothing was registered or initialized.
    if (!loop) return;
    tk::UnregisterThread(kUiThread);
    loop.reset();
    platform->Shutdown();
  }
  // Runs the loop with a time limit, so a lost Quit fails instead of hanging.
  void RunWithLimit(milliseconds limit = milliseconds(5000)) {
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
      const auto until = Clock::now() + limit;
      while (!done && Clock::now() < until) std::this_thread::sleep_for(milliseconds(10));
      if (!done) {
        // Set before Quit, so the flag is already visible when Run returns because of it.
        timedOut = true;
        loop->Quit();
      }
    });
    loop->Run();
    done = true;
    watchdog.join();
    // A fatal assertion leaves only this helper, so the test body still goes on to join its
    // worker.
    ASSERT_FALSE(timedOut) << "the loop did not quit by itself";
  }
  tk::Task Record(const std::string& name) {
    // The name is copied because the task runs after Record has returned.
    return [this, name] {
      std::lock_guard<std::mutex> lock(mutex);
      log.push_back({name, std::this_thread::get_id(),
                     std::chrono::duration_cast<milliseconds>(Clock::now() - start).count()});
    };
  }
  std::vector<std::string> Names() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> names;
    for (const Entry& e : log) names.push_back(e.name);
    return names;
  }

  std::unique_ptr<tk::Platform> platform;
  std::unique_ptr<tk::MessageLoop> loop;
  Clock::time_point start;
  std::mutex mutex;
  std::vector<Entry> log;
  std::atomic<bool> timedOut{false};
};

class ProbeWindow : public tk::Window {
 public:
  explicit ProbeWindow(bool* deleted) : deleted_(deleted) {}
  ~ProbeWindow() override { *deleted_ = true; }
  std::wstring WindowClassName() const override { return L"loop_test"; }
  std::wstring SkinFolder() const override { return L"tazel"; }
  std::wstring SkinFile() const override { return L"popwnd.xml"; }

 private:
  // Must outlive the window, whose destructor writes through it.
  bool* deleted_;
};

TEST_F(UiLoopTest, TaskBoundToADestroyedWindowIsSkipped) {
  tk::Toolkit toolkit(platform->Services());
  std::string_view zip = LoadProgramResource(ProgramResource::kSkinPackage);
  ASSERT_TRUE(toolkit.OpenPackageFromMemory(zip.data(), zip.size(), ""));
  ASSERT_TRUE(toolkit.Startup(L"", L"themes\\default", L"lang\\zh_CN"));
  bool deleted = false;
  auto* window = new ProbeWindow(&deleted);
  ASSERT_TRUE(window->Create(toolkit, nullptr, {L"loop test", 0, 0, true, {}}));
  window->ShowWindow(true, false);

  // Bound on the UI thread, posted from the worker as the install job does.
  tk::Task bound = tk::BindWeak(window->GetWeakPtr(), Record("bound"));
  tk::Task boundDelayed = tk::BindWeak(window->GetWeakPtr(), Record("bound, delayed"));
  // Queued before the loop starts, so the window is destroyed well ahead of the worker's first
  // post at 100 ms.
  loop->PostTask([window] { window->Host()->Destroy(); });
  std::thread worker([&] {
    std::this_thread::sleep_for(milliseconds(100));
    tk::PostToThread(kUiThread, bound);
    tk::PostDelayedToThread(kUiThread, boundDelayed, milliseconds(300));
    tk::PostToThread(kUiThread, Record("unbound"));
    // Sent at about 100 ms, this fires near 500 ms; the delayed bound task falls due near 400 ms,
    // so it has its chance to run before the loop ends.
    tk::PostDelayedToThread(kUiThread, [this] { loop->Quit(); }, milliseconds(400));
  });
  RunWithLimit();
  worker.join();
  EXPECT_TRUE(deleted) << "the final message did not delete the window";
  // "unbound" proves the loop still ran posted tasks after the window was gone, so the two missing
  // names were skipped, not lost.
  EXPECT_EQ(Names(), std::vector<std::string>{"unbound"});
  toolkit.Shutdown();
}

}  // namespace
