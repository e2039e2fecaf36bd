// A stand-in for the desktop shell, for the end-to-end tests under Wine:
// Wine's own session registers no shell window, so the installer would
// find no process whose rights to start the product with. This program
// registers a window of its own as the shell window, prints "shell ready"
// with its user and whether its token is elevated (what the product
// started with its rights must report too), and keeps the window until it
// is ended (or 10 minutes have passed).
#include <windows.h>

#include <cstdio>

#include "demo/demo_identity.h"

int main() {
  using SetShellWindowFn = BOOL(WINAPI*)(HWND);
  auto set_shell = reinterpret_cast<SetShellWindowFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetShellWindow")));
  HWND window = CreateWindowExW(0, L"STATIC", L"desktop shell", WS_POPUP, 0, 0, 1, 1, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!set_shell || !window || !set_shell(window)) {
    std::printf("shell failed %lu\n", GetLastError());
    return 1;
  }
  std::printf("shell ready user=%s elevated=%d\n", DescribeCurrentUser().c_str(),
              IsElevated() ? 1 : 0);
  std::fflush(stdout);
  const DWORD until = GetTickCount() + 10 * 60 * 1000;
  while (GetTickCount() < until) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 200, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) return 0;
      DispatchMessageW(&message);
    }
  }
  return 0;
}
