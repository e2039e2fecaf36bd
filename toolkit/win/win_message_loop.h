// The UI thread's loop on Windows: GetMessage/DispatchMessage until Quit,
// with posted and delayed tasks served through the thread's UiTaskQueue.
//
// Thread: Run on the UI thread that made the queue; PostTask,
// PostDelayedTask and Quit from any thread. Ownership: shares the queue
// with the platform and the window hosts.
#pragma once

#include <memory>

#include "toolkit/base/message_loop.h"
#include "toolkit/win/ui_task_queue.h"

namespace tk::win {

class WinMessageLoop : public MessageLoop {
 public:
  explicit WinMessageLoop(std::shared_ptr<UiTaskQueue> queue) : queue_(std::move(queue)) {}
  void PostTask(Task task) override { queue_->Post(std::move(task)); }
  void PostDelayedTask(Task task, std::chrono::milliseconds delay) override {
    queue_->PostDelayed(std::move(task), delay);
  }
  void Run() override;
  void Quit() override { queue_->RequestQuit(); }

 private:
  std::shared_ptr<UiTaskQueue> queue_;
};

}  // namespace tk::win
