// Where the tasks for one thread go, as one object: the window side is
// handed the UI thread's runner, so it names no thread identifier and a
// test gives it a runner of its own.
//
// Thread: PostTask, PostDelayedTask and Quit may be called from any thread.
// Failure: a task for a thread whose loop has ended is dropped.
#pragma once

#include <chrono>

#include "toolkit/base/task.h"

namespace tk {

class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  // Runs `task` on the thread, after every task posted before it.
  virtual void PostTask(Task task) = 0;
  // Runs `task` on the thread once `delay` has passed.
  virtual void PostDelayedTask(Task task, std::chrono::milliseconds delay) = 0;
  // Ends the thread's loop; the task running then finishes first.
  virtual void Quit() = 0;
};

// The runner of the thread registered under `id` (thread_registry.h).
class ThreadTaskRunner final : public TaskRunner {
 public:
  explicit ThreadTaskRunner(int id) : id_(id) {}
  void PostTask(Task task) override;
  void PostDelayedTask(Task task, std::chrono::milliseconds delay) override;
  void Quit() override;

 private:
  const int id_;
};

}  // namespace tk
