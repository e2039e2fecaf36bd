// A stand-in for the desktop shell, for the end-to-end tests under Wine:
// Wine's own session registers no shell window, so the installer would
// find no process whose rights to start the product with. This program
// registers a window of its own as the shell window, prints "shell ready"
// with its user and whether its token is elevated (what the product
// started with its rights must report too), and keeps the window until it
// is ended (or 10 minutes have passed).
//
// With --limited it runs as a shell of a UAC session does, with the
// user's limited token: started elevated (as Wine starts every program),
// it starts itself again with the token linked to its own (the limited
// one) and ends with that process.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "demo/demo_identity.h"

namespace {

int RunLimited() {
  HANDLE own = nullptr;
  TOKEN_LINKED_TOKEN linked{};
  DWORD size = 0;
  HANDLE primary = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &own) ||
      !GetTokenInformation(own, TokenLinkedToken, &linked, sizeof linked, &size) ||
      !DuplicateTokenEx(linked.LinkedToken, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation,
                        TokenPrimary, &primary)) {
    std::printf("shell failed: no limited token %lu\n", GetLastError());
    return 1;
  }
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = std::wstring(L"\"") + self + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::fflush(stdout);
  // Its standard output is this one's: the harness reads "shell ready".
  if (!CreateProcessAsUserW(primary, self, &command[0], nullptr, nullptr, TRUE, 0, nullptr,
                            nullptr, &startup, &process)) {
    std::printf("shell failed: limited start %lu\n", GetLastError());
    return 1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  return static_cast<int>(code);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--limited") == 0) return RunLimited();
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
