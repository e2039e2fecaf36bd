/*
 * Takes an flock on a lock file without waiting and keeps the descriptor in Hold, whose end,
 * through Release or with the guard, drops the lock while the file stays.
 */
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
  // An unset, empty or relative value falls back to the temporary folder.
  if (runtime && runtime[0] == '/') return std::string(runtime) + "/";
  return WideToUtf8(QueryTempDirectory());
}

}  // namespace

struct SingleInstanceGuard::Hold {
  explicit Hold(int fd) : lockFd(fd) {}
  ~Hold() { ::close(lockFd); }  // releases the lock
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  const int lockFd;
};

SingleInstanceGuard::SingleInstanceGuard(const std::wstring& name) {
  std::string folder = LockFolder();
  if (folder.empty()) return;
  std::string path = folder + WideToUtf8(name) + ".lock";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // errno is read before close can change it. Any other error leaves the flag false, so the
    // installer goes on unguarded.
    alreadyRunning_ = errno == EWOULDBLOCK;
    ::close(fd);
    return;
  }
  hold_ = std::make_unique<Hold>(fd);
}

SingleInstanceGuard::~SingleInstanceGuard() = default;

void SingleInstanceGuard::Release() { hold_.reset(); }
