// A long-lived thread with a message loop, registered under an identifier
// so that tasks can be posted to it (thread_registry.h).
//
// Init runs on the thread once its loop exists and it is registered, before
// the first task; Cleanup runs on the thread after the loop has ended, and
// the thread is unregistered right after it. The object must outlive the
// thread: call Quit and Join (or let RunOnCurrentThread return) first.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "toolkit/base/message_loop.h"

namespace tk {

class FrameworkThread {
 public:
  FrameworkThread(std::string name, int id);
  virtual ~FrameworkThread();
  FrameworkThread(const FrameworkThread&) = delete;
  FrameworkThread& operator=(const FrameworkThread&) = delete;

  // Starts a new thread with a plain TaskLoop and waits, without a time
  // limit, until its Init has run. False when the thread cannot be started.
  bool Start();

  // Runs `loop` on the calling thread: Init, the loop, Cleanup. Returns
  // when the loop has quit and Cleanup has run.
  void RunOnCurrentThread(std::unique_ptr<MessageLoop> loop);

  // Asks the loop to quit; callable from any thread. The running task
  // finishes first.
  void Quit();

  // Waits without a time limit for a thread started by Start to end.
  // False when there is no such thread or the wait fails.
  bool Join();

  bool IsRunning() const;
  int id() const { return id_; }
  const std::string& name() const { return name_; }

 protected:
  virtual void Init() {}
  virtual void Cleanup() {}

 private:
  void ThreadMain(std::unique_ptr<MessageLoop> loop);

  const std::string name_;
  const int id_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable started_;
  bool initDone_ = false;
  MessageLoop* loop_ = nullptr;  // valid while the loop runs
};

}  // namespace tk
