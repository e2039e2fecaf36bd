// COM and OLE initialised on the calling thread for one use of a shell
// object (a link, ShellExecuteEx), and released again afterwards, so no
// COM state outlives the step. Windows only.
#pragma once

#include <ole2.h>
#include <objbase.h>

class ScopedOle {
 public:
  ScopedOle() {
    CoInitialize(nullptr);
    OleInitialize(nullptr);
  }
  ~ScopedOle() {
    OleUninitialize();
    CoUninitialize();
  }
  ScopedOle(const ScopedOle&) = delete;
  ScopedOle& operator=(const ScopedOle&) = delete;
};
