#include <windows.h>

#include <vector>

#include "tests/install/process_helpers.h"

bool DesktopShellPresent() { return GetShellWindow() != nullptr; }

bool RunProgram(const std::wstring& program, const std::wstring& folder, bool wait,
                const std::wstring& argument) {
  std::wstring command = L"\"" + program + L"\"";
  if (!argument.empty()) command += L" " + argument;
  std::vector<wchar_t> writable(command.begin(), command.end());
  writable.push_back(L'\0');
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.c_str(), &startup, &process)) {
    return false;
  }
  DWORD code = 0;
  if (wait) {
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &code);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code == 0;
}

bool UninstallerDeclinesUnasked() { return false; }
