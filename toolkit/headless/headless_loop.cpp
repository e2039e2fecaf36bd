/*
 * Puts tasks into an ordered map and runs them by moving a virtual clock from one due time to the
 * next.
 */
#include "toolkit/headless/headless_loop.h"

namespace tk {

void HeadlessLoop::Post(Task task, int delayMs) {
  queue_.emplace(std::make_pair(now_ + (delayMs > 0 ? delayMs : 0), sequence_++), std::move(task));
}

void HeadlessLoop::AdvanceBy(int ms) {
  const std::int64_t until = now_ + (ms > 0 ? ms : 0);
  while (!queue_.empty() && queue_.begin()->first.first <= until) {
    auto it = queue_.begin();
    if (it->first.first > now_) now_ = it->first.first;
    // Taken out before it runs, as it may post more.
    Task task = std::move(it->second);
    queue_.erase(it);
    task();
  }
  now_ = until;
}

}  // namespace tk
