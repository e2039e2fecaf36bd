// The window host's UI loop: tasks posted from another thread and 300 ms
// delayed tasks run on the UI thread in order, Quit drops what is still
// queued, and a task bound to a window that has been destroyed is skipped.
// Needs a display; without one every test is skipped.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sys/resources.h"
#include "toolkit/base/thread_registry.h"
#include "toolkit/core/platform.h"
#include "toolkit/core/toolkit.h"
#include "toolkit/core/window.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kUiThread = 0;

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
        timedOut = true;
        loop->Quit();
      }
    });
    loop->Run();
    done = true;
    watchdog.join();
    ASSERT_FALSE(timedOut) << "the loop did not quit by itself";
  }
  tk::Task Record(const std::string& name) {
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

TEST_F(UiLoopTest, WorkerPostsAndDelayedTasksRunInOrderOnTheUiThread) {
  // A worker posts while the loop is already waiting: each post must wake it.
  std::thread worker([this] {
    std::this_thread::sleep_for(milliseconds(50));
    tk::PostToThread(kUiThread, Record("a"));
    tk::PostDelayedToThread(kUiThread, Record("late1"), milliseconds(300));
    tk::PostToThread(kUiThread, Record("b"));
    tk::PostDelayedToThread(kUiThread, Record("late2"), milliseconds(300));
    for (int i = 0; i < 50; ++i) tk::PostToThread(kUiThread, Record("n" + std::to_string(i)));
    tk::PostDelayedToThread(kUiThread, [this] { loop->Quit(); }, milliseconds(500));
  });
  RunWithLimit();
  worker.join();

  std::vector<std::string> expected = {"a", "b"};
  for (int i = 0; i < 50; ++i) expected.push_back("n" + std::to_string(i));
  expected.push_back("late1");
  expected.push_back("late2");
  EXPECT_EQ(Names(), expected);
  for (const Entry& e : log) {
    EXPECT_EQ(e.thread, std::this_thread::get_id()) << e.name << " ran off the UI thread";
    if (e.name.rfind("late", 0) == 0) {
      EXPECT_GE(e.atMs, 50 + 300) << e.name << " ran before its delay";
    } else {
      EXPECT_LT(e.atMs, 50 + 300) << e.name << " waited for no reason";
    }
  }
}

TEST_F(UiLoopTest, QuitLetsTheRunningTaskFinishAndDropsTheRest) {
  loop->PostTask([this] {
    Record("running")();
    loop->Quit();
    loop->PostTask(Record("posted after quit"));
    Record("running, after quit")();
  });
  loop->PostTask(Record("queued"));
  loop->PostDelayedTask(Record("delayed"), milliseconds(1));
  RunWithLimit();
  EXPECT_EQ(Names(), (std::vector<std::string>{"running", "running, after quit"}));
}

TEST_F(UiLoopTest, QuitFromAnotherThreadEndsRun) {
  std::thread worker([this] {
    std::this_thread::sleep_for(milliseconds(100));
    tk::QuitThread(kUiThread);
  });
  const auto before = Clock::now();
  RunWithLimit();
  worker.join();
  EXPECT_LT(Clock::now() - before, milliseconds(2000));
}

class ProbeWindow : public tk::Window {
 public:
  explicit ProbeWindow(bool* deleted) : deleted_(deleted) {}
  ~ProbeWindow() override { *deleted_ = true; }
  std::wstring WindowClassName() const override { return L"loop_test"; }
  std::wstring SkinFolder() const override { return L"tazel"; }
  std::wstring SkinFile() const override { return L"popwnd.xml"; }

 private:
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
  loop->PostTask([window] { window->Host()->Destroy(); });
  std::thread worker([&] {
    std::this_thread::sleep_for(milliseconds(100));
    tk::PostToThread(kUiThread, bound);
    tk::PostDelayedToThread(kUiThread, boundDelayed, milliseconds(300));
    tk::PostToThread(kUiThread, Record("unbound"));
    tk::PostDelayedToThread(kUiThread, [this] { loop->Quit(); }, milliseconds(400));
  });
  RunWithLimit();
  worker.join();
  EXPECT_TRUE(deleted) << "the final message did not delete the window";
  EXPECT_EQ(Names(), std::vector<std::string>{"unbound"});
  toolkit.Shutdown();
}

}  // namespace
