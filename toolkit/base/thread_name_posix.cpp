#include "toolkit/base/thread_name.h"

#include <pthread.h>

namespace tk {

void SetCurrentThreadName(const std::string& name) {
  // The kernel's limit is 16 bytes including the terminator.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

}  // namespace tk
