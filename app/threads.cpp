#include "app/threads.h"

#include <utility>


MiscThread::MiscThread() : FrameworkThread("Global Misc Thread", kMiscThreadId) {}

MainThread::MainThread(std::function<void()> startUi, std::function<void()> stopUi)
    : FrameworkThread("MainThread", kUiThreadId),
      startUi_(std::move(startUi)),
      stopUi_(std::move(stopUi)) {}

MainThread::~MainThread() = default;

void MainThread::Init() {
  misc_ = std::make_unique<MiscThread>();
  // A worker that cannot start leaves posts to kMiscThreadId failing: the
  // install job then never runs, but the window still works.
  if (!misc_->Start()) misc_.reset();
  if (startUi_) startUi_();
}

void MainThread::Cleanup() {
  if (stopUi_) stopUi_();
  if (misc_) {
    misc_->Quit();
    misc_->Join();
    misc_.reset();
  }
}
