// The loop of a framework thread: runs posted tasks, in posting order, and
// delayed tasks once their delay has passed.
//
// PostTask, PostDelayedTask and Quit may be called from any thread; Run
// only on the thread the loop belongs to. Window hosts provide loops of
// their own (a GTK main loop, a Win32 message loop) behind this interface;
// TaskLoop is the plain one the worker uses.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

#include "toolkit/base/task.h"

namespace tk {

class MessageLoop {
 public:
  virtual ~MessageLoop() = default;
  virtual void PostTask(Task task) = 0;
  virtual void PostDelayedTask(Task task, std::chrono::milliseconds delay) = 0;
  // Runs until Quit. The task being run when Quit arrives finishes first;
  // tasks still queued then are dropped.
  virtual void Run() = 0;
  virtual void Quit() = 0;
};

class TaskLoop : public MessageLoop {
 public:
  void PostTask(Task task) override;
  void PostDelayedTask(Task task, std::chrono::milliseconds delay) override;
  void Run() override;
  void Quit() override;

 private:
  using Clock = std::chrono::steady_clock;
  // Delayed tasks keyed by due time, then by posting order.
  using DelayedKey = std::pair<Clock::time_point, std::uint64_t>;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> ready_;
  std::map<DelayedKey, Task> delayed_;
  std::uint64_t sequence_ = 0;
  bool quit_ = false;
};

}  // namespace tk
