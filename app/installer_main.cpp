#include "app/installer_main.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <optional>

#include "app/argument_answer.h"
#include "app/installer_ui.h"
#include "app/instance_guard.h"
#include "app/silent_install.h"
#include "app/standard_error.h"
#include "app/threads.h"
#include "net/stat_sender.h"
#include "product/install_log.h"
#include "product/profile.h"
#include "sys/files.h"
#include "sys/os.h"
#include "sys/support_log.h"
#include "sys/text.h"
#include "toolkit/core/platform.h"

namespace {

// How long the program stays, without a window, for funnel events not yet
// answered ("succeed", "iclose", an event queued just before the end).
// Each request has its own 30 s limit, so this is reached only when an
// event queued late meets an endpoint that never answers; a request still
// open then is aborted, which libcurl notices within about a second more:
// 60 s in all at most.
constexpr std::chrono::milliseconds kStatWait(58000);

std::string DescribeRun(const CommandLine& command_line) {
  std::string text = FormatText("start: installer %s version %s, product version %s, OS %s %d-bit, %s",
                                WideToUtf8(QueryOwnFileName()).c_str(), QueryOwnFileVersion().c_str(),
                                kProductVersion, QueryOsName().c_str(), QueryOsBitness(),
                                command_line.silent ? "silent" : "with the window");
  if (!command_line.installDir.empty()) text += ", folder " + WideToUtf8(command_line.installDir);
  if (!command_line.logFile.empty()) text += ", log also in " + WideToUtf8(command_line.logFile);
  if (!command_line.packageFile.empty()) text += ", package " + WideToUtf8(command_line.packageFile);
  if (command_line.allowDowngrade) text += ", downgrade allowed";
  for (const std::wstring& arg : command_line.unknown) text += ", ignored " + WideToUtf8(arg);
  return text;
}

int RunWithWindow(const CommandLine& command_line, StatSender& stats, const SupportLogRef& log) {
  std::unique_ptr<tk::Platform> platform = tk::CreatePlatform();
  // Without a display nothing was done: a script must not take that for
  // a success.
  if (!platform->Initialize()) {
    LogLine(log, "no display: nothing shown");
    WriteStandardError("no display: use --silent\n");
    return kExitBadArguments;
  }
  int code = kExitSucceeded;
  {
    InstallerUi ui(*platform, stats, command_line.installDir, log,
                   {command_line.packageFile, command_line.allowDowngrade});
    MainThread ui_thread([&ui] { ui.Start(); }, [&ui] { ui.Stop(); });
    ui_thread.RunOnCurrentThread(platform->CreateUiLoop());
    if (!ui.SkinFailure().empty()) {
      // A broken build rather than a user's choice: nothing was installed.
      WriteStandardError("the installer's window cannot be shown: " + WideToUtf8(ui.SkinFailure()) +
                         "\n");
      code = kExitNotInstalled;
    } else if (!ui.Installed()) {
      code = kExitCancelled;
    }
  }
  platform->Shutdown();
  return code;
}

}  // namespace

int RunInstaller(const CommandLine& command_line) {
  if (std::optional<int> answered = AnswerCommandLine(command_line)) return *answered;
  SingleInstanceGuard guard(kInstanceMutexName);
  if (guard.AlreadyRunning()) {
    if (!command_line.silent) return 0;
    // Nothing was installed: an unattended caller must not take it for a
    // success.
    WriteStandardError("another installer is running\n");
    return kExitAlreadyRunning;
  }
  SupportLogRef log = SupportLog::Open({InstallLogPath(), command_line.logFile});
  LogLine(log, DescribeRun(command_line));
  if (!command_line.logFile.empty() && !PathExists(command_line.logFile)) {
    WriteStandardError("the log file cannot be written: " + WideToUtf8(command_line.logFile) + "\n");
  }
  // Once, before any thread that may send a request exists; a failure
  // shows up later as failed requests.
  curl_global_init(CURL_GLOBAL_ALL);
  int code = 0;
  {
    // Every request ends with the sender's thread, before libcurl's
    // global state goes; each event's delivery goes to the log.
    StatEndpoint endpoint = DefaultStatEndpoint();
    endpoint.http.trace = log;
    StatSender stats(endpoint);
    code = command_line.silent ? RunSilentInstall(command_line, stats, log)
                               : RunWithWindow(command_line, stats, log);
    // The window is gone and the job has ended: another start may run
    // while this process only waits for the endpoint's answers.
    guard.Release();
    stats.Shutdown(kStatWait);
    LogLine(log, FormatText("statistics: %d request(s) ended, %d event(s) dropped or cut short",
                            stats.SentCount(), stats.DroppedCount()));
  }
  curl_global_cleanup();
  LogLine(log, FormatText("end: exit code %d", code));
  return code;
}
