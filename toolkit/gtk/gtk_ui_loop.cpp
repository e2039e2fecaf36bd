#include "toolkit/gtk/gtk_ui_loop.h"

#include <gtk/gtk.h>

#include <deque>
#include <mutex>

namespace tk {

struct GtkUiLoop::State {
  std::mutex mutex;
  std::deque<Task> ready;
  bool wakePending = false;  // an idle source will drain `ready`
  bool quit = false;         // Quit was called: run nothing more
  bool running = false;      // inside Run's gtk_main
  guint runLevel = 0;        // gtk_main_level() of Run's loop
};

namespace {

using StatePtr = std::shared_ptr<GtkUiLoop::State>;

struct DelayedTask {
  StatePtr state;
  Task task;
};

// Runs the tasks posted so far, in order, until a task asks to quit.
gboolean DrainReady(gpointer data) {
  StatePtr state = *static_cast<StatePtr*>(data);
  std::deque<Task> batch;
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->wakePending = false;
    if (state->quit) return G_SOURCE_REMOVE;
    batch.swap(state->ready);
  }
  while (!batch.empty()) {
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      if (state->quit) return G_SOURCE_REMOVE;
    }
    Task task = std::move(batch.front());
    batch.pop_front();
    task();
  }
  return G_SOURCE_REMOVE;
}

gboolean RunDelayed(gpointer data) {
  auto* delayed = static_cast<DelayedTask*>(data);
  {
    std::lock_guard<std::mutex> lock(delayed->state->mutex);
    if (delayed->state->quit) return G_SOURCE_REMOVE;
  }
  Task task = std::move(delayed->task);
  task();
  return G_SOURCE_REMOVE;
}

void DeleteStatePtr(gpointer data) { delete static_cast<StatePtr*>(data); }

// Ends Run's gtk_main. A modal dialog may be running a nested loop right
// now; then try again a little later, so the dialog is not torn down under
// its caller.
gboolean QuitMain(gpointer data) {
  StatePtr state = *static_cast<StatePtr*>(data);
  guint level = 0;
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    if (!state->running) return G_SOURCE_REMOVE;
    level = state->runLevel;
  }
  if (gtk_main_level() == level) {
    gtk_main_quit();
  } else {
    g_timeout_add_full(G_PRIORITY_HIGH, 20, QuitMain, new StatePtr(state), DeleteStatePtr);
  }
  return G_SOURCE_REMOVE;
}
void DeleteDelayedTask(gpointer data) { delete static_cast<DelayedTask*>(data); }

}  // namespace

GtkUiLoop::GtkUiLoop() : state_(std::make_shared<State>()) {}

GtkUiLoop::~GtkUiLoop() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->quit = true;
  state_->ready.clear();
}

void GtkUiLoop::PostTask(Task task) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (state_->quit) return;
  state_->ready.push_back(std::move(task));
  if (state_->wakePending) return;
  state_->wakePending = true;
  g_idle_add_full(G_PRIORITY_DEFAULT, DrainReady, new StatePtr(state_), DeleteStatePtr);
}

void GtkUiLoop::PostDelayedTask(Task task, std::chrono::milliseconds delay) {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->quit) return;
  }
  const guint ms = delay.count() > 0 ? static_cast<guint>(delay.count()) : 0;
  g_timeout_add_full(G_PRIORITY_DEFAULT, ms, RunDelayed, new DelayedTask{state_, std::move(task)},
                     DeleteDelayedTask);
}

void GtkUiLoop::Run() {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->quit) return;
    state_->running = true;
    state_->runLevel = gtk_main_level() + 1;
  }
  gtk_main();
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->running = false;
  state_->quit = true;
  state_->ready.clear();
}

void GtkUiLoop::Quit() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (state_->quit) return;
  state_->quit = true;
  state_->ready.clear();
  g_idle_add_full(G_PRIORITY_HIGH, QuitMain, new StatePtr(state_), DeleteStatePtr);
}

}  // namespace tk
