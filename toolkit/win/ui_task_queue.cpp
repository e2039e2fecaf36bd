/*
 * Tasks wait in ready_ or delayed_ under mutex_, and posting one leaves a wake message in the
 * window's queue. WindowProc turns that message, or the timer, into a call to Service, which moves
 * due tasks over to ready_, runs a bounded batch with the lock released and then sets the timer
 * for the next delayed task. Quitting goes through the same window, so WM_QUIT reaches the thread
 * that owns it. EndRun has to follow a finished loop, because a quit request left standing stops
 * Service from starting tasks.
 */
#include "toolkit/win/ui_task_queue.h"

#include <algorithm>

namespace tk::win {
namespace {

constexpr UINT kWakeMessage = WM_APP + 1;
constexpr UINT kQuitMessage = WM_APP + 2;
constexpr UINT_PTR kTimerId = 1;
const wchar_t kClassName[] = L"TkUiTaskQueue";

}  // namespace

std::shared_ptr<UiTaskQueue> UiTaskQueue::Create() {
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &UiTaskQueue::WindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = kClassName;
  ::RegisterClassExW(&wc);  // fails harmlessly when already registered
  std::shared_ptr<UiTaskQueue> queue(new UiTaskQueue);
  queue->window_.reset(::CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                         instance, nullptr));
  if (!queue->window_) return nullptr;
  ::SetWindowLongPtrW(queue->window_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(queue.get()));
  return queue;
}

// The window outlives this body and is destroyed with the members, so the pointer is cleared
// first; messages sent during destruction then go to DefWindowProcW.
UiTaskQueue::~UiTaskQueue() {
  if (window_) ::SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
}

void UiTaskQueue::Post(Task task) {
  std::lock_guard<std::mutex> lock(mutex_);
  ready_.push_back(std::move(task));
  Wake();
}

void UiTaskQueue::PostDelayed(Task task, std::chrono::milliseconds delay) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The sequence number keeps keys unique: two tasks due at the same instant both stay in the map
  // and run in posting order.
  delayed_.emplace(DelayedKey{Clock::now() + std::max(delay, std::chrono::milliseconds(0)), sequence_++},
                   std::move(task));
  // The UI thread re-arms its timer when it services the wake-up.
  Wake();
}

void UiTaskQueue::RequestQuit() {
  std::lock_guard<std::mutex> lock(mutex_);
  quitRequested_ = true;
  ::PostMessageW(window_.get(), kQuitMessage, 0, 0);
}

bool UiTaskQueue::QuitRequested() {
  std::lock_guard<std::mutex> lock(mutex_);
  return quitRequested_;
}

void UiTaskQueue::EndRun() {
  std::deque<Task> ready;
  std::map<DelayedKey, Task> delayed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // wakePending_ is left as it is, since its message may still be in the window's queue.
    quitRequested_ = false;
    ready.swap(ready_);
    delayed.swap(delayed_);
  }
  ::KillTimer(window_.get(), kTimerId);
  // The tasks are destroyed outside the lock: their captures may post.
}

// Called with the lock held.
void UiTaskQueue::Wake() {
  // One wake message covers any number of posts. Service clears the flag before it takes tasks, so
  // a later post sends a new one.
  if (wakePending_) return;
  wakePending_ = true;
  ::PostMessageW(window_.get(), kWakeMessage, 0, 0);
}

void UiTaskQueue::ArmTimer() {
  Clock::time_point next;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (delayed_.empty()) {
      ::KillTimer(window_.get(), kTimerId);
      return;
    }
    next = delayed_.begin()->first.first;
  }
  // The cast drops fractions, so 20.6 ms left becomes 20, and adding 1 gives 21, which is not
  // early. An overdue task gives a negative count, raised to the minimum below.
  auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count() + 1;
  ::SetTimer(window_.get(), kTimerId, static_cast<UINT>(std::max<long long>(wait, USER_TIMER_MINIMUM)),
             nullptr);
}

void UiTaskQueue::Service() {
  // Runs the tasks that are ready now; tasks they post wait for the next
  // wake-up so that window messages are not starved.
  size_t budget;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    wakePending_ = false;
    const auto now = Clock::now();
    while (!delayed_.empty() && delayed_.begin()->first.first <= now) {
      ready_.push_back(std::move(delayed_.begin()->second));
      delayed_.erase(delayed_.begin());
    }
    budget = ready_.size();
  }
  for (; budget > 0; --budget) {
    Task task;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The queue can run dry before the budget does, when a task ran a nested loop that serviced
      // it.
      if (ready_.empty() || quitRequested_) break;
      task = std::move(ready_.front());
      ready_.pop_front();
    }
    task();
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (quitRequested_) return;
    if (!ready_.empty()) Wake();
  }
  ArmTimer();
}

LRESULT CALLBACK UiTaskQueue::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<UiTaskQueue*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self) {
    switch (message) {
      case kWakeMessage:
        self->Service();
        return 0;
      case WM_TIMER:
        if (wparam == kTimerId) {
          self->Service();
          return 0;
        }
        break;
      case kQuitMessage:
        // A request already answered by an earlier loop's end is stale.
        if (self->QuitRequested()) ::PostQuitMessage(0);
        return 0;
    }
  }
  return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace tk::win
