#include "toolkit/base/thread_registry.h"

#include <map>
#include <mutex>

#include "toolkit/base/message_loop.h"

namespace tk {
namespace {

// The registry's lock is held while a loop is used, so a loop cannot be
// unregistered (and then destroyed) in the middle of a post.
struct Registry {
  std::mutex mutex;
  std::map<int, MessageLoop*> loops;
};

Registry& GetRegistry() {
  // Never destroyed: detached threads may still post while the process exits.
  static Registry* registry = new Registry;
  return *registry;
}

}  // namespace

bool RegisterThread(int id, MessageLoop* loop) {
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.loops.emplace(id, loop).second;
}

void UnregisterThread(int id) {
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.loops.erase(id);
}

bool PostToThread(int id, Task task) {
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.loops.find(id);
  if (it == r.loops.end()) return false;
  it->second->PostTask(std::move(task));
  return true;
}

bool PostDelayedToThread(int id, Task task, std::chrono::milliseconds delay) {
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.loops.find(id);
  if (it == r.loops.end()) return false;
  it->second->PostDelayedTask(std::move(task), delay);
  return true;
}

bool QuitThread(int id) {
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.loops.find(id);
  if (it == r.loops.end()) return false;
  it->second->Quit();
  return true;
}

}  // namespace tk
