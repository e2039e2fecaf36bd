/* A DLL planted beside the installer under the names of system DLLs. When
 * anything loads it, it leaves "<its own path>.loaded" beside itself. It
 * offers GdiplusStartup and GdiplusShutdown (doing nothing) so that the
 * control program, which imports them directly, starts with it. */
#include <windows.h>

int WINAPI PlantedStartup(ULONG_PTR* token, const void* input, void* output) {
  (void)input;
  (void)output;
  if (token) *token = 1;
  return 0;
}

void WINAPI PlantedShutdown(ULONG_PTR token) { (void)token; }

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) {
    wchar_t path[MAX_PATH + 8];
    DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
      lstrcpyW(path + length, L".loaded");
      HANDLE mark = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
      if (mark != INVALID_HANDLE_VALUE) CloseHandle(mark);
    }
  }
  return TRUE;
}
