#include "app/privileges.h"

#include <windows.h>

#include <delayimp.h>

#include <string>

namespace {

// The system DLLs that are not known DLLs are delay-loaded (see
// cmake/DelayLoad.cmake); on first use the C runtime asks here first, and
// the DLL is taken by its full path in the system folder. This holds even
// where SetDefaultDllDirectories is missing. Null lets the runtime load it
// by name, under the search restricted below (a DLL the system keeps
// elsewhere, such as a side-by-side one).
FARPROC WINAPI LoadFromSystemFolder(unsigned notification, PDelayLoadInfo info) {
  if (notification != dliNotePreLoadLibrary || !info || !info->szDll) return nullptr;
  wchar_t folder[MAX_PATH];
  UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  std::wstring path(folder, length);
  path += L'\\';
  // Import names are ASCII.
  for (const char* c = info->szDll; *c; ++c) path += static_cast<wchar_t>(*c);
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  return reinterpret_cast<FARPROC>(module);
}

}  // namespace

void AdjustProcessStartup() {
  __pfnDliNotifyHook2 = &LoadFromSystemFolder;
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
