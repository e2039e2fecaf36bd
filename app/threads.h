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

class MiscThread : public tk::FrameworkThread {
 public:
  MiscThread();
};

class MainThread : public tk::FrameworkThread {
 public:
  // `start_ui` runs on the UI thread once the worker is up (load the skin,
  // create and show the window); `stop_ui` after the UI loop has ended.
  MainThread(std::function<void()> start_ui, std::function<void()> stop_ui);
  ~MainThread() override;

 protected:
  void Init() override;
  void Cleanup() override;

 private:
  std::function<void()> start_ui_;
  std::function<void()> stop_ui_;
  std::unique_ptr<MiscThread> misc_;
};
