// Keeps a second installer from running: held by the initial thread for
// the life of the process.
//
// Windows: the named mutex kInstanceMutexName, owned from the start.
// Linux: an advisory lock on a file of that name in $XDG_RUNTIME_DIR (else
// the temporary folder), opened close-on-exec so a started product never
// inherits it. A guard that cannot be created does not stop the installer.
#pragma once

#include <string>

class SingleInstanceGuard {
 public:
  explicit SingleInstanceGuard(const std::wstring& name);
  ~SingleInstanceGuard();
  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

  // True when another process holds the guard.
  bool AlreadyRunning() const { return alreadyRunning_; }

 private:
  bool alreadyRunning_ = false;
#ifdef _WIN32
  void* mutex_ = nullptr;  // the named mutex's handle
#else
  int lockFd_ = -1;  // the lock file
#endif
};
