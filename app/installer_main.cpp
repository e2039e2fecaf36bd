#include "app/installer_main.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/argument_answer.h"
#include "app/installer_ui.h"
#include "app/instance_guard.h"
#include "app/process_model.h"
#include "app/silent_install.h"
#include "app/standard_error.h"
#include "app/threads.h"
#include "install/install_job.h"
#include "product/install_log.h"
#include "product/profile.h"
#include "stats/stat_sender.h"
#include "sys/files.h"
#include "sys/os.h"
#include "sys/stop_signals.h"
#include "sys/support_log.h"
#include "sys/text.h"
#include "toolkit/base/thread_registry.h"
#include "toolkit/core/platform.h"

namespace {

// How long the program stays, without a window, for funnel events not yet
// answered ("succeed", "iclose", an event queued just before the end).
// Each request has its own 30 s limit, so this is reached only when an
// event queued late meets an endpoint that never answers; a request still
// open then is aborted, which libcurl notices within about a second more:
// 60 s in all at most.
constexpr std::chrono::milliseconds kStatWait(58000);

const char* ModeName(const CommandLine& command_line) {
  if (command_line.silent) return "silent";
  if (command_line.withProgress) return "unattended with the progress window";
  return "with the window";
}

std::string DescribeRun(const CommandLine& command_line) {
  std::string text = FormatText("start: installer %s version %s, product version %s, OS %s %d-bit, %s",
                                WideToUtf8(QueryOwnFileName()).c_str(), QueryOwnFileVersion().c_str(),
                                kProductVersion, QueryOsName().c_str(), QueryOsBitness(),
                                ModeName(command_line));
  if (!command_line.installDir.empty()) text += ", folder " + WideToUtf8(command_line.installDir);
  if (!command_line.logFile.empty()) text += ", log also in " + WideToUtf8(command_line.logFile);
  if (!command_line.packageFile.empty()) text += ", package " + WideToUtf8(command_line.packageFile);
  if (command_line.allowDowngrade) text += ", downgrade allowed";
  if (command_line.launch) text += ", product started at the end";
  if (command_line.noStatistics) text += ", no statistics";
  return text;
}

// How the last install job of a window ended; written on the worker
// thread, read once the UI thread has joined it.
struct WindowJobEnd {
  bool ended = false;
  InstallOutcome outcome = InstallOutcome::kCancelled;
  InstallFailure failure;
  InstallContext context;
};

int RunWithWindow(const CommandLine& command_line, StatSender& stats, const SupportLogRef& log,
                  StopSignals& signals, const std::shared_ptr<CancelFlag>& stop) {
  std::unique_ptr<tk::Platform> platform = tk::CreatePlatform();
  // Without a display nothing was done: a script must not take that for
  // a success.
  if (!platform->Initialize()) {
    LogLine(log, "no display: nothing shown");
    WriteStandardError("no display: use --silent\n");
    return kExitBadArguments;
  }
  // Unattended, a named folder is refused before anything shows, as
  // without the window; the window judges it on its custom page.
  if (command_line.withProgress && !command_line.installDir.empty() &&
      RefuseNamedFolder(command_line.installDir, log)) {
    platform->Shutdown();
    return kExitBadArguments;
  }
  int code = kExitSucceeded;
  WindowJobEnd last;
  {
    InstallerUi::Run run;
    // The window's own install always starts the product, as its finish
    // page promises; an unattended one only when asked.
    run.choices = {command_line.packageFile, command_line.allowDowngrade,
                   !command_line.withProgress || command_line.launch};
    run.unattended = command_line.withProgress;
    run.jobEnded = [&last](InstallOutcome outcome, const InstallFailure& failure,
                           const InstallContext& context) {
      last = {true, outcome, failure, context};
    };
    run.stopRequested = stop;
    InstallerUi ui(*platform, stats, command_line.installDir, log, std::move(run));
    // A stop signal quits the window on its own thread; a task posted once
    // the UI loop has ended is dropped with it, and `ui` outlives the loop.
    signals.SetHandler([&log, stop, &ui](const char* name) {
      LogLine(log, std::string("stop: ") + name + ": quitting as after a confirmed quit");
      stop->Cancel();
      tk::PostToThread(kUiThreadId, [&ui] { ui.StopFromOutside(); });
    });
    MainThread ui_thread([&ui] { ui.Start(); }, [&ui] { ui.Stop(); });
    ui_thread.RunOnCurrentThread(platform->CreateUiLoop());
    signals.SetHandler(nullptr);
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
  // The worker has been joined: the last job's end is there to read.
  if (command_line.withProgress && last.ended) {
    code = ReportUnattendedOutcome(last.outcome, last.failure, last.context, command_line);
  }
  return code;
}

int AnswerAlreadyRunning(const CommandLine& command_line) {
  if (!command_line.Unattended()) return 0;
  // Nothing was installed: an unattended caller must not take it for a
  // success.
  WriteStandardError("another installer is running\n");
  return kExitAlreadyRunning;
}

}  // namespace

int RunInstaller(const CommandLine& command_line) {
  if (std::optional<int> answered = AnswerCommandLine(command_line)) return *answered;
  std::optional<SingleInstanceGuard> guard;
  guard.emplace(kInstanceMutexName);
  if (guard->AlreadyRunning()) return AnswerAlreadyRunning(command_line);
  // The default log's folder is the process's own (elevated: the
  // administrators', product/install_log.h); the named one may lie where
  // the user's unelevated programs can change it.
  SupportLogRef log = SupportLog::Open({{InstallLogPath(), LogRotation::kRename},
                                        {command_line.logFile, LogRotationOfThisProcess()}});
  LogLine(log, DescribeRun(command_line));
  // Elevated, the install is handed to a start with the desktop shell's
  // token, and this process only waits for it (docs/process_model.md).
  const HandOverResult handed = HandOverToDesktopUser(
      HandOverServices::Real(),
      {[&guard] { guard.reset(); },
       [&guard] {
         guard.emplace(kInstanceMutexName);
         return !guard->AlreadyRunning();
       }},
      log);
  if (handed.kind != HandOverResult::kGoOnHere) {
    const int code =
        handed.kind == HandOverResult::kHandedOver ? handed.exitCode : AnswerAlreadyRunning(command_line);
    LogLine(log, FormatText("end: exit code %d", code));
    return code;
  }
  if (!command_line.logFile.empty() && !PathExists(command_line.logFile)) {
    WriteStandardError("the log file cannot be written: " + WideToUtf8(command_line.logFile) + "\n");
  }
  // A stop from outside cancels like a confirmed quit; until the window
  // (if any) takes the signals over, and after it, it cancels the job.
  auto stop = std::make_shared<CancelFlag>();
  auto cancel_job = [&log, stop](const char* name) {
    LogLine(log, std::string("stop: ") + name + ": the installation is cancelled");
    stop->Cancel();
  };
  StopSignals signals(cancel_job);
  // Once, before any thread that may send a request exists; a failure
  // shows up later as failed requests.
  curl_global_init(CURL_GLOBAL_ALL);
  int code = 0;
  {
    // Every request ends with the sender's thread, before libcurl's
    // global state goes; each event's delivery goes to the log. Without a
    // host (the profile's stat_host empty, or --no-statistics) nothing is
    // sent and no name is looked up.
    StatEndpoint endpoint = DefaultStatEndpoint();
    if (command_line.noStatistics) endpoint.host.clear();
    if (endpoint.host.empty()) {
      LogLine(log, command_line.noStatistics ? "statistics: off for this run (--no-statistics)"
                                             : "statistics: off (no statistics host)");
    }
    endpoint.http.trace = log;
    StatSender stats(endpoint);
    code = command_line.silent ? RunSilentInstall(command_line, stats, log, stop)
                               : RunWithWindow(command_line, stats, log, signals, stop);
    signals.SetHandler(cancel_job);
    // The window is gone and the job has ended: another start may run
    // while this process only waits for the endpoint's answers.
    guard->Release();
    stats.Shutdown(kStatWait);
    LogLine(log, FormatText("statistics: %d request(s) ended, %d event(s) dropped or cut short",
                            stats.SentCount(), stats.DroppedCount()));
  }
  curl_global_cleanup();
  LogLine(log, FormatText("end: exit code %d", code));
  return code;
}
