#include "app/instance_guard.h"

#include <windows.h>

struct SingleInstanceGuard::Hold {
  explicit Hold(HANDLE m) : mutex(m) {}
  ~Hold() {
    // Works on the owning thread alone, so the guard must be released where it was created.
    ReleaseMutex(mutex);
    CloseHandle(mutex);
  }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  const HANDLE mutex;
};

SingleInstanceGuard::SingleInstanceGuard(const std::wstring& name) {
  HANDLE mutex = CreateMutexW(nullptr, TRUE, name.c_str());
  // A guard held with other rights (an elevated installer's, while it
  // hands over to its start with the shell's token) is there all the same.
  if (!mutex) {
    alreadyRunning_ = GetLastError() == ERROR_ACCESS_DENIED;
    return;
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    alreadyRunning_ = true;
    CloseHandle(mutex);
    return;
  }
  hold_ = std::make_unique<Hold>(mutex);
}

SingleInstanceGuard::~SingleInstanceGuard() = default;

void SingleInstanceGuard::Release() { hold_.reset(); }
