#include "toolkit/base/thread_name.h"

#include <windows.h>

#include "sys/text.h"

namespace tk {

void SetCurrentThreadName(const std::string& name) {
  // SetThreadDescription exists from Windows 10 1607 on; older systems
  // simply keep their threads unnamed.
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (!kernel) return;
  auto set = reinterpret_cast<SetDescription>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
  if (set) set(GetCurrentThread(), Utf8ToWide(name).c_str());
}

}  // namespace tk
