#include "app/instance_guard.h"

#include <windows.h>

SingleInstanceGuard::SingleInstanceGuard(const std::wstring& name) {
  HANDLE mutex = CreateMutexW(nullptr, TRUE, name.c_str());
  if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
    alreadyRunning_ = true;
    CloseHandle(mutex);
    return;
  }
  mutex_ = mutex;
}

SingleInstanceGuard::~SingleInstanceGuard() {
  if (mutex_) {
    ReleaseMutex(static_cast<HANDLE>(mutex_));
    CloseHandle(static_cast<HANDLE>(mutex_));
  }
}
