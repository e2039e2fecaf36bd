// A task queue with a virtual clock for windows without a screen: posted
// tasks run when the test (or tool) advances time, in due-time order and,
// for equal times, in posting order. Nothing ever sleeps.
//
// Thread: one thread. Ownership: owns the queued tasks.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "toolkit/base/task.h"

namespace tk {

class HeadlessLoop {
 public:
  void Post(Task task, int delayMs);
  // Runs every task due up to now + `ms` (tasks they post included), then
  // leaves the clock there.
  void AdvanceBy(int ms);
  // Runs the tasks that are due now.
  void RunUntilIdle() { AdvanceBy(0); }
  std::int64_t Now() const { return now_; }
  size_t PendingCount() const { return queue_.size(); }

 private:
  std::int64_t now_ = 0;
  std::uint64_t sequence_ = 0;
  std::map<std::pair<std::int64_t, std::uint64_t>, Task> queue_;
};

}  // namespace tk
