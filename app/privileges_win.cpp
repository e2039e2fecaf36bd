#include "app/privileges.h"

#include <windows.h>

#include <delayimp.h>

#include <string>

namespace {

// Ends the delay load as the runtime ends one whose DLL cannot be found: the
// program stops at the call that needed it.
[[noreturn]] void FailDelayLoad(PDelayLoadInfo info) {
  ULONG_PTR argument = reinterpret_cast<ULONG_PTR>(info);
  RaiseException(VcppException(ERROR_SEVERITY_ERROR, ERROR_MOD_NOT_FOUND), 0, 1, &argument);
  ExitProcess(ERROR_MOD_NOT_FOUND);  // not reached: nothing handles it
}

// The system DLLs that are not known DLLs are delay-loaded (see
// cmake/DelayLoad.cmake); on first use the C runtime asks here first, and
// the DLL is taken by its full path in the system folder. This holds even
// where SetDefaultDllDirectories is missing. It fails closed: when the DLL
// cannot be loaded from there, the load fails instead of letting the
// runtime look for the name (which, without SetDefaultDllDirectories,
// starts in the installer's own folder, the downloads folder).
FARPROC WINAPI LoadFromSystemFolder(unsigned notification, PDelayLoadInfo info) {
  if (notification != dliNotePreLoadLibrary || !info || !info->szDll) return nullptr;
  wchar_t folder[MAX_PATH];
  UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) FailDelayLoad(info);
  std::wstring path(folder, length);
  path += L'\\';
  // Import names are ASCII.
  for (const char* c = info->szDll; *c; ++c) path += static_cast<wchar_t>(*c);
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) FailDelayLoad(info);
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
