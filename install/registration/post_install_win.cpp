// Process starts on Windows: ShellExecuteExW, hidden CreateProcessW, and
// the product's start with the desktop shell's token (sys/elevation.h).
#include <windows.h>
#include <ole2.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "install/registration/post_install.h"
#include "install/registration/scoped_ole_win.h"
#include "sys/elevation.h"
#include "sys/os.h"
#include "sys/scoped_handle_win.h"

namespace {

// Starts `command_line` hidden, handles inherited, not waited for.
bool RunHidden(const std::wstring& command_line, const std::wstring& application,
               const std::wstring& folder) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  std::vector<wchar_t> writable(command_line.begin(), command_line.end());
  writable.push_back(L'\0');
  PROCESS_INFORMATION process{};
  BOOL created = CreateProcessW(application.empty() ? nullptr : application.c_str(), writable.data(),
                                nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr,
                                folder.empty() ? nullptr : folder.c_str(), &startup, &process);
  if (!created) return false;
  ScopedHandle thread(process.hThread), child(process.hProcess);  // closed, not waited for
  return true;
}

}  // namespace

void ShellOpen(const std::wstring& file, const std::wstring& parameters, bool hidden) {
  ScopedOle ole;
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = L"open";
  info.lpFile = file.c_str();
  info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
  info.nShow = hidden ? SW_HIDE : SW_SHOW;
  if (ShellExecuteExW(&info)) ScopedHandle child(info.hProcess);  // closed, not waited for
}

void RegisterServerSilently(const std::wstring& dll) {
  wchar_t system[MAX_PATH] = {};
  UINT length = GetSystemDirectoryW(system, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  std::wstring command = std::wstring(L"\"") + system + L"\\regsvr32.exe\" /s \"" + dll + L"\"";
  RunHidden(command, std::wstring(), std::wstring());
}

bool LaunchAsDesktopUser(const std::wstring& program, const std::wstring& folder) {
  std::wstring command = L"\"" + program + L"\"";
  if (QueryWindowsVersionCode() == 1) {  // XP: no elevation to shed
    std::vector<wchar_t> writable(command.begin(), command.end());
    writable.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE,
                        nullptr, nullptr, &startup, &process)) {
      return false;
    }
    ScopedHandle thread(process.hThread), child(process.hProcess);  // closed, not waited for
    return true;
  }
  // The product is not waited for: its handles close with the result.
  return StartWithShellToken({std::wstring(), command, folder, false}, nullptr) != nullptr;
}
