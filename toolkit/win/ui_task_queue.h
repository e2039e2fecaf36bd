// The task queue of one UI thread, serviced by Win32 messages: a
// message-only window receives a wake-up message when a task is posted and
// a timer when the next delayed task falls due, so tasks run from whatever
// message loop the thread is in (its own, a modal dialog's, a window move).
//
// Ready tasks run in posting order; a delayed task joins them when its
// delay has passed (in due order, then posting order).
//
// Thread: made, run and destroyed on its UI thread; Post, PostDelayed and
// Stop may be called from any thread. Ownership: shared by the platform,
// the UI loop and the window hosts of that thread; owns queued tasks.
#pragma once

#include "toolkit/win/win_sdk.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "toolkit/base/task.h"
#include "toolkit/win/win_handles.h"

namespace tk::win {

class UiTaskQueue {
 public:
  // Null when the message-only window cannot be made.
  static std::shared_ptr<UiTaskQueue> Create();
  ~UiTaskQueue();
  UiTaskQueue(const UiTaskQueue&) = delete;
  UiTaskQueue& operator=(const UiTaskQueue&) = delete;

  void Post(Task task);
  void PostDelayed(Task task, std::chrono::milliseconds delay);
  // Asks the thread's message loop to end (from any thread): no further
  // task starts, and WM_QUIT is posted from the UI thread.
  void RequestQuit();
  bool QuitRequested();
  // After the loop has ended: drops the queued tasks and forgets the quit
  // request, so that a later loop starts afresh.
  void EndRun();

 private:
  using Clock = std::chrono::steady_clock;
  using DelayedKey = std::pair<Clock::time_point, std::uint64_t>;

  UiTaskQueue() = default;
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  void Service();
  void Wake();
  void ArmTimer();

  UniqueWindow window_;
  std::mutex mutex_;
  std::deque<Task> ready_;
  std::map<DelayedKey, Task> delayed_;
  std::uint64_t sequence_ = 0;
  bool wakePending_ = false;
  bool quitRequested_ = false;
};

}  // namespace tk::win
