#include "app/instance_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "sys/os.h"
#include "sys/text.h"

namespace {

std::string LockFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') return std::string(runtime) + "/";
  return WideToUtf8(QueryTempDirectory());
}

}  // namespace

SingleInstanceGuard::SingleInstanceGuard(const std::wstring& name) {
  std::string folder = LockFolder();
  if (folder.empty()) return;
  std::string path = folder + WideToUtf8(name) + ".lock";
  lockFd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lockFd_ < 0) return;
  if (flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
    alreadyRunning_ = errno == EWOULDBLOCK;
    ::close(lockFd_);
    lockFd_ = -1;
  }
}

SingleInstanceGuard::~SingleInstanceGuard() {
  if (lockFd_ >= 0) ::close(lockFd_);  // releases the lock
}
