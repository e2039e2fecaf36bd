// Weak binding of tasks to an object's lifetime.
//
// An object that derives (virtually) from SupportWeakCallback owns a flag
// that dies with it. A task bound to that flag does nothing once the object
// is gone. The flag is created and destroyed on the object's own thread;
// the bound task may be made and run on any thread, and the check before
// running is safe against the object's destruction on another thread only
// when the task runs on the object's thread (where the object is destroyed).
#pragma once

#include <memory>
#include <utility>

#include "toolkit/base/task.h"

namespace tk {

class SupportWeakCallback {
 public:
  SupportWeakCallback() : flag_(std::make_shared<char>(0)) {}
  virtual ~SupportWeakCallback() = default;
  SupportWeakCallback(const SupportWeakCallback&) = delete;
  SupportWeakCallback& operator=(const SupportWeakCallback&) = delete;

  // A handle that expires when this object is destroyed.
  std::weak_ptr<void> GetWeakFlag() const { return flag_; }

 private:
  std::shared_ptr<char> flag_;
};

// Returns a task that runs `task` only if `flag` has not expired by then.
inline Task BindWeak(std::weak_ptr<void> flag, Task task) {
  return [flag = std::move(flag), task = std::move(task)]() {
    if (auto alive = flag.lock()) task();
  };
}

// Binds `task` to the lifetime of `object`. Call on the object's thread.
inline Task BindWeak(const SupportWeakCallback* object, Task task) {
  return BindWeak(object->GetWeakFlag(), std::move(task));
}

}  // namespace tk
