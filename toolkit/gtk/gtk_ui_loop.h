// The UI thread's loop on top of the GTK main loop: window events plus
// tasks posted from any thread and delayed tasks.
//
// PostTask and PostDelayedTask are safe from any thread: they attach GLib
// sources to the default main context, which wakes the loop. Posted tasks
// run in posting order at the priority of window events; a delayed task is
// a GLib timeout. Run (UI thread, inside gtk_main) returns once Quit was
// called; the task running then finishes, every task still waiting is
// dropped, and later posts are dropped too.
//
// Ownership: the loop's bookkeeping is shared with the GLib sources it
// attached, so a source that fires after the loop has been destroyed
// finds it closed and does nothing.
#pragma once

#include <memory>

#include "toolkit/base/message_loop.h"

namespace tk {

class GtkUiLoop : public MessageLoop {
 public:
  GtkUiLoop();
  ~GtkUiLoop() override;
  GtkUiLoop(const GtkUiLoop&) = delete;
  GtkUiLoop& operator=(const GtkUiLoop&) = delete;

  void PostTask(Task task) override;
  void PostDelayedTask(Task task, std::chrono::milliseconds delay) override;
  void Run() override;
  void Quit() override;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tk
