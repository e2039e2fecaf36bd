#include "app/threads.h"

#include <utility>

#include "app/profile.h"

MiscThread::MiscThread() : FrameworkThread("Global Misc Thread", kMiscThreadId) {}

MainThread::MainThread(std::function<void()> start_ui, std::function<void()> stop_ui)
    : FrameworkThread("MainThread", kUiThreadId),
      start_ui_(std::move(start_ui)),
      stop_ui_(std::move(stop_ui)) {}

MainThread::~MainThread() = default;

void MainThread::Init() {
  misc_ = std::make_unique<MiscThread>();
  // A worker that cannot start leaves posts to kMiscThreadId failing: the
  // install job then never runs, but the window still works.
  if (!misc_->Start()) misc_.reset();
  if (start_ui_) start_ui_();
}

void MainThread::Cleanup() {
  if (stop_ui_) stop_ui_();
  if (misc_) {
    misc_->Quit();
    misc_->Join();
    misc_.reset();
  }
}
