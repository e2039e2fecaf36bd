#include "app/privileges.h"

#include <windows.h>

void AdjustProcessStartup() {
  // SetDefaultDllDirectories exists from Windows 8 (and 7 with KB2533623).
  using SetDllDirs = BOOL(WINAPI*)(DWORD);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  auto set = kernel ? reinterpret_cast<SetDllDirs>(reinterpret_cast<void*>(
                          GetProcAddress(kernel, "SetDefaultDllDirectories")))
                    : nullptr;
  if (set) set(LOAD_LIBRARY_SEARCH_SYSTEM32);
  // Older systems: at least take the current folder out of the search.
  SetDllDirectoryW(L"");
}
