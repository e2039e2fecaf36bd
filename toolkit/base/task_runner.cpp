/*
 * Forwards each call to the thread registry under the stored id and ignores the result, so a
 * caller is not told when a task was dropped.
 */
#include "toolkit/base/task_runner.h"

#include <utility>

#include "toolkit/base/thread_registry.h"

namespace tk {

void ThreadTaskRunner::PostTask(Task task) { PostToThread(id_, std::move(task)); }

void ThreadTaskRunner::PostDelayedTask(Task task, std::chrono::milliseconds delay) {
  PostDelayedToThread(id_, std::move(task), delay);
}

void ThreadTaskRunner::Quit() { QuitThread(id_); }

}  // namespace tk
