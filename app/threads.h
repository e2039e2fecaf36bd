// The installer's two long-lived threads.
//
// MainThread runs on the process's initial thread (identifier kUiThreadId)
// with the loop the window host supplies; all window code runs there. Its
// Init starts the worker MiscThread (kMiscThreadId, a plain task loop that
// runs the install job) and then brings the UI up; its Cleanup takes the UI
// down and stops the worker, waiting for it without a time limit, so a job
// that is still running finishes first.
#pragma once

#include <functional>
#include <memory>

#include "toolkit/base/framework_thread.h"

// Thread identifiers tasks are addressed by.
inline constexpr int kUiThreadId = 0;
inline constexpr int kMiscThreadId = 1;

class MiscThread : public tk::FrameworkThread {
 public:
  MiscThread();
};

class MainThread : public tk::FrameworkThread {
 public:
  // `startUi` runs on the UI thread once the worker is up (load the skin,
  // create and show the window); `stopUi` after the UI loop has ended.
  MainThread(std::function<void()> startUi, std::function<void()> stopUi);
  ~MainThread() override;

 protected:
  void Init() override;
  void Cleanup() override;

 private:
  std::function<void()> startUi_;
  std::function<void()> stopUi_;
  std::unique_ptr<MiscThread> misc_;
};
