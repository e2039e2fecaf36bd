/*
 * Queues tasks from posting threads and runs them one at a time inside Run. mutex_ guards both
 * queues and the quit flag: posters change them under it and then wake the loop, which sleeps
 * while nothing is due.
 */
#include "toolkit/base/message_loop.h"

namespace tk {

void TaskLoop::PostTask(Task task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ready_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void TaskLoop::PostDelayedTask(Task task, std::chrono::milliseconds delay) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The sequence number keeps tasks with the same due time apart; with equal keys the map would
    // refuse the second one.
    delayed_.emplace(DelayedKey{Clock::now() + delay, sequence_++}, std::move(task));
  }
  wake_.notify_one();
}

void TaskLoop::Quit() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake_.notify_one();
}

void TaskLoop::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!quit_) {
    // Due delayed tasks join the ready queue in due order.
    const auto now = Clock::now();
    while (!delayed_.empty() && delayed_.begin()->first.first <= now) {
      ready_.push_back(std::move(delayed_.begin()->second));
      delayed_.erase(delayed_.begin());
    }
    if (!ready_.empty()) {
      Task task = std::move(ready_.front());
      ready_.pop_front();
      // The lock is released so that the task itself can post or quit without deadlocking.
      lock.unlock();
      task();
      lock.lock();
      continue;
    }
    if (delayed_.empty()) {
      wake_.wait(lock);
    } else {
      wake_.wait_until(lock, delayed_.begin()->first.first);
    }
  }
  ready_.clear();
  delayed_.clear();
}

}  // namespace tk
