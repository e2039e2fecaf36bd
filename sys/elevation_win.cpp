// Tokens on Windows: this process's elevation, the desktop shell's token,
// and process starts with it.
#include <windows.h>
#include <sddl.h>

#include <vector>

#include "sys/elevation.h"
#include "sys/private_security_win.h"
#include "sys/scoped_handle_win.h"
#include "sys/text.h"
#include "sys/token_win.h"

namespace {

// Where this process notes, for the start of itself, that it is such a
// start (see TakeStartedAgainNote).
constexpr wchar_t kStartedAgainVariable[] = L"TAZEL_INSTALLER_STARTED_AGAIN";

std::string LastErrorText(const char* call) {
  return FormatText("%s failed (error %lu)", call, GetLastError());
}

bool TokenIsElevated(HANDLE token) {
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  return GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
         elevation.TokenIsElevated != 0;
}

ScopedHandle OwnToken() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return ScopedHandle();
  return ScopedHandle(raw);
}

// The desktop shell's process token, opened with `access`: the one way
// both the question about the shell's rights and the starts with them
// find it. Empty with the reason in `failure`; `noShell` tells the case
// of no shell window at all apart.
ScopedHandle OpenShellToken(DWORD access, std::string* failure, bool* noShell,
                            unsigned long* processId) {
  *noShell = false;
  HWND shell = GetShellWindow();
  if (!shell) {
    *noShell = true;
    *failure = "no desktop shell window";
    return ScopedHandle();
  }
  DWORD shell_pid = 0;
  GetWindowThreadProcessId(shell, &shell_pid);
  if (processId) *processId = shell_pid;
  ScopedHandle process(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, shell_pid));
  if (!process) {
    *failure = LastErrorText("opening the shell's process");
    return ScopedHandle();
  }
  HANDLE token = nullptr;
  if (!OpenProcessToken(process.get(), access, &token)) {
    *failure = LastErrorText("opening the shell's token");
    return ScopedHandle();
  }
  return ScopedHandle(token);
}

class TokenProcess : public StartedProcess {
 public:
  explicit TokenProcess(const PROCESS_INFORMATION& info)
      : process_(info.hProcess), thread_(info.hThread), id_(info.dwProcessId) {}
  unsigned long id() const override { return id_; }
  bool Resume() override { return ResumeThread(thread_.get()) != static_cast<DWORD>(-1); }
  int Wait() override {
    WaitForSingleObject(process_.get(), INFINITE);
    DWORD code = 0;
    if (!GetExitCodeProcess(process_.get(), &code)) return -1;
    return static_cast<int>(code);
  }
  void Terminate() override {
    TerminateProcess(process_.get(), ERROR_CANCELLED);
    WaitForSingleObject(process_.get(), 10000);  // a suspended process ends at once
  }

 private:
  ScopedHandle process_, thread_;
  unsigned long id_;
};

using CreateProcessWithTokenWFn = BOOL(WINAPI*)(HANDLE, DWORD, LPCWSTR, LPWSTR, DWORD, LPVOID,
                                                LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION);

}  // namespace

bool RunsElevated() {
  ScopedHandle token = OwnToken();
  return token && TokenIsElevated(token.get());
}

unsigned long QueryProcessId() { return GetCurrentProcessId(); }

DesktopShell QueryDesktopShell() {
  DesktopShell shell;
  bool no_shell = false;
  ScopedHandle token = OpenShellToken(TOKEN_QUERY, &shell.failure, &no_shell, &shell.processId);
  if (!token) {
    shell.token = no_shell ? ShellToken::kNoShell : ShellToken::kUnreadable;
    return shell;
  }
  shell.token = TokenIsElevated(token.get()) ? ShellToken::kElevated : ShellToken::kUnelevated;
  ScopedHandle own = OwnToken();
  std::vector<BYTE> theirs = TokenInformation(token.get(), TokenUser);
  std::vector<BYTE> ours = own ? TokenInformation(own.get(), TokenUser) : std::vector<BYTE>();
  shell.sameUser = !theirs.empty() && !ours.empty() &&
                   EqualSid(reinterpret_cast<TOKEN_USER*>(theirs.data())->User.Sid,
                            reinterpret_cast<TOKEN_USER*>(ours.data())->User.Sid);
  return shell;
}

std::unique_ptr<StartedProcess> StartWithShellToken(const ShellStart& what, std::string* failure) {
  std::string reason;
  bool no_shell = false;
  ScopedHandle shell_token = OpenShellToken(TOKEN_DUPLICATE, &reason, &no_shell, nullptr);
  HANDLE user_raw = nullptr;
  if (shell_token && !DuplicateTokenEx(shell_token.get(), TOKEN_ALL_ACCESS, nullptr,
                                       SecurityImpersonation, TokenPrimary, &user_raw)) {
    reason = LastErrorText("duplicating the shell's token");
  }
  ScopedHandle user_token(user_raw);
  HMODULE advapi = GetModuleHandleW(L"ADVAPI32.dll");
  FARPROC found = advapi ? GetProcAddress(advapi, "CreateProcessWithTokenW") : nullptr;
  // Through void(*)(): the documented way to silence the cast warning.
  auto create_with_token =
      reinterpret_cast<CreateProcessWithTokenWFn>(reinterpret_cast<void (*)()>(found));
  if (user_token && !create_with_token) reason = "the system has no CreateProcessWithTokenW";
  if (!user_token || !create_with_token) {
    if (failure) *failure = reason;
    return nullptr;
  }
  std::vector<wchar_t> writable(what.commandLine.begin(), what.commandLine.end());
  writable.push_back(L'\0');
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  DWORD flags = NORMAL_PRIORITY_CLASS;
  if (what.likeThisProcess) {
    flags |= CREATE_SUSPENDED;
    STARTUPINFOW own{};
    own.cb = sizeof own;
    GetStartupInfoW(&own);
    if (own.dwFlags & STARTF_USESHOWWINDOW) startup.wShowWindow = own.wShowWindow;
    auto standard = [](DWORD which) {
      HANDLE handle = GetStdHandle(which);
      return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
    };
    startup.hStdInput = standard(STD_INPUT_HANDLE);
    startup.hStdOutput = standard(STD_OUTPUT_HANDLE);
    startup.hStdError = standard(STD_ERROR_HANDLE);
    if (startup.hStdInput || startup.hStdOutput || startup.hStdError) {
      startup.dwFlags |= STARTF_USESTDHANDLES;
    }
  }
  PROCESS_INFORMATION process{};
  auto create = [&] {
    return create_with_token(user_token.get(), 0,
                             what.application.empty() ? nullptr : what.application.c_str(),
                             writable.data(), flags, nullptr,
                             what.folder.empty() ? nullptr : what.folder.c_str(), &startup,
                             &process) != FALSE;
  };
  bool created = create();
  // Standard handles the system will not hand on cost only the caller's
  // view of standard error, not the start.
  if (!created && (startup.dwFlags & STARTF_USESTDHANDLES)) {
    startup.dwFlags &= ~STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = nullptr;
    created = create();
  }
  if (!created) {
    if (failure) *failure = LastErrorText("CreateProcessWithTokenW");
    return nullptr;
  }
  return std::make_unique<TokenProcess>(process);
}

std::unique_ptr<StartedProcess> StartThisProgramAgain(std::string* failure) {
  wchar_t module[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) {
    if (failure) *failure = LastErrorText("naming this program");
    return nullptr;
  }
  // The system passes at most 1024 characters on to a start with a token.
  const std::wstring command_line = GetCommandLineW();
  if (command_line.size() > 1024) {
    if (failure) *failure = "the command line is longer than a start with a token takes";
    return nullptr;
  }
  SetEnvironmentVariableW(kStartedAgainVariable, L"1");
  std::unique_ptr<StartedProcess> started =
      StartWithShellToken({module, command_line, std::wstring(), true}, failure);
  SetEnvironmentVariableW(kStartedAgainVariable, nullptr);
  return started;
}

bool TakeStartedAgainNote() {
  wchar_t value[8] = {};
  const bool noted = GetEnvironmentVariableW(kStartedAgainVariable, value, 8) > 0;
  SetEnvironmentVariableW(kStartedAgainVariable, nullptr);
  return noted;
}

ScopedLocal PrivateSecurityDescriptor() {
  // Elevated: the user's unelevated programs run as the same user, so the
  // user must not be named; SYSTEM and the administrators alone.
  std::wstring sddl = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
  if (!RunsElevated()) {
    ScopedHandle token = OwnToken();
    std::vector<BYTE> user = token ? TokenInformation(token.get(), TokenUser) : std::vector<BYTE>();
    LPWSTR sid = nullptr;
    if (user.empty() ||
        !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid)) {
      return ScopedLocal();
    }
    sddl = std::wstring(L"D:P(A;OICI;FA;;;") + sid + L")(A;OICI;FA;;;SY)";
    LocalFree(sid);
  }
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    return ScopedLocal();
  }
  return ScopedLocal(descriptor);
}

std::vector<BYTE> TokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind) {
  DWORD size = 0;
  GetTokenInformation(token, kind, nullptr, 0, &size);
  std::vector<BYTE> data(size);
  if (size == 0 || !GetTokenInformation(token, kind, data.data(), size, &size)) return {};
  return data;
}
