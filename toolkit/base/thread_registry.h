// Framework threads registered under small identifiers, and task posting
// addressed by identifier. Safe to call from any thread.
#pragma once

#include <chrono>

#include "toolkit/base/task.h"

namespace tk {

class MessageLoop;

// Registers `loop` under `id`; returns false when the id is taken. The loop
// must stay alive until UnregisterThread(id) has returned.
bool RegisterThread(int id, MessageLoop* loop);
void UnregisterThread(int id);

// Appends `task` to the queue of thread `id` and returns true; returns false
// and drops the task when no thread is registered under `id`.
bool PostToThread(int id, Task task);

// Queues `task` on thread `id` to run once `delay` has passed. Same result
// as PostToThread.
bool PostDelayedToThread(int id, Task task, std::chrono::milliseconds delay);

// Asks the loop of thread `id` to quit; false when no such thread runs.
bool QuitThread(int id);

}  // namespace tk
