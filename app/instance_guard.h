// Keeps a second installer from running: held by the initial thread for
// the life of the process.
//
// Windows: the named mutex kInstanceMutexName, owned from the start (one
// that exists but cannot be opened with this process's rights counts as
// held).
// Linux: an advisory lock on a file of that name in $XDG_RUNTIME_DIR (else
// the temporary folder), opened close-on-exec so a started product never
// inherits it. A guard that cannot be created does not stop the installer.
#pragma once

#include <memory>
#include <string>

class SingleInstanceGuard {
 public:
  explicit SingleInstanceGuard(const std::wstring& name);
  ~SingleInstanceGuard();
  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

  // True when another process holds the guard.
  bool AlreadyRunning() const { return alreadyRunning_; }

  // Lets go of the guard before the process ends, so that a new start is
  // no longer refused (the installer's work is done; only its last
  // statistics requests remain). Nothing when not held.
  void Release();

 private:
  // The platform's hold on the guard (the mutex handle, the locked file),
  // defined beside each platform's code; null when not held.
  struct Hold;

  bool alreadyRunning_ = false;
  std::unique_ptr<Hold> hold_;
};
