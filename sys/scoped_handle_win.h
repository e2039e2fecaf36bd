// Owners of the two kinds of Windows handle the program's security and
// file code holds: a kernel handle (closed with CloseHandle; null and
// INVALID_HANDLE_VALUE hold nothing) and a LocalAlloc block the system
// hands back (a security descriptor, a SID string). Windows only.
#pragma once

#include <windows.h>

#include <memory>

struct HandleCloser {
  void operator()(HANDLE handle) const {
    if (handle && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};
using ScopedHandle = std::unique_ptr<void, HandleCloser>;

struct LocalFreer {
  void operator()(void* memory) const { LocalFree(memory); }
};
using ScopedLocal = std::unique_ptr<void, LocalFreer>;
