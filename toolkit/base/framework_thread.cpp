/*
 * Runs one message loop on one thread, either a new thread made by Start or the caller's own
 * through RunOnCurrentThread; both go through ThreadMain. ThreadMain owns the loop and publishes a
 * raw pointer to it under mutex_, which Quit and IsRunning read, and clears that pointer before
 * the loop is destroyed.
 */
#include "toolkit/base/framework_thread.h"

#include <system_error>
#include <utility>

#include "toolkit/base/thread_name.h"
#include "toolkit/base/thread_registry.h"

namespace tk {

FrameworkThread::FrameworkThread(std::string name, int id) : name_(std::move(name)), id_(id) {}

FrameworkThread::~FrameworkThread() {
  // A thread still running here would use a destroyed object: stop it.
  if (thread_.joinable()) {
    Quit();
    thread_.join();
  }
}

bool FrameworkThread::Start() {
  if (thread_.joinable()) return false;
  try {
    thread_ = std::thread([this] { ThreadMain(std::make_unique<TaskLoop>()); });
  } catch (const std::system_error&) {
    return false;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate makes the order harmless: if Init finished before this wait began, initDone_ is
  // already true and no notification is needed.
  started_.wait(lock, [this] { return initDone_; });
  return true;
}

void FrameworkThread::RunOnCurrentThread(std::unique_ptr<MessageLoop> loop) {
  ThreadMain(std::move(loop));
}

void FrameworkThread::ThreadMain(std::unique_ptr<MessageLoop> loop) {
  SetCurrentThreadName(name_);
  RegisterThread(id_, loop.get());
  {
    std::lock_guard<std::mutex> lock(mutex_);
    loop_ = loop.get();
  }
  Init();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    initDone_ = true;
  }
  started_.notify_all();
  loop->Run();
  Cleanup();
  // Has to come before `loop` is destroyed at the end of this method, because the registry holds
  // only a bare pointer to it.
  UnregisterThread(id_);
  std::lock_guard<std::mutex> lock(mutex_);
  loop_ = nullptr;
}

void FrameworkThread::Quit() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (loop_) loop_->Quit();
}

bool FrameworkThread::Join() {
  // A thread cannot join itself, so a call from one of its own tasks gets false.
  if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) return false;
  try {
    thread_.join();
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

bool FrameworkThread::IsRunning() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return loop_ != nullptr;
}

}  // namespace tk
