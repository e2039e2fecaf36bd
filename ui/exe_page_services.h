// Everything the installer window asks of the rest of the program, as one
// record of values and functions replaceable for tests.
// WindowServices() (app/window_services.h) gives the installer's own.
//
// Thread: the window calls every function on the UI thread; sendStat may
// also be called on any other thread.
#pragma once

#include <functional>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>

#include "install/install_report.h"
#include "install/registration/folder_safety.h"
#include "product/identity_inputs.h"
#include "product/install_context.h"
#include "sys/cancel_flag.h"
#include "sys/support_log.h"
#include "toolkit/base/task_runner.h"

namespace tk {
class Window;
}  // namespace tk

struct ExePageServices {
  IdentityInputs identity;
  // The install folders known before the user picks, each the install
  // directory itself (InitialInstallDir chooses): the one the command line
  // names, and where an earlier installation lives; either may be empty.
  std::wstring requestedInstallDir;
  std::wstring previousInstallDir;
  // Whether a folder named on the command line or picked may be installed
  // to (folder_safety.h); null: every folder may.
  std::function<FolderRefusal(const std::wstring& installDir)> judgeInstallFolder;
  // Queues one funnel event: its request goes out `delayMs` later at the
  // earliest, after the requests of the events queued before it; never
  // waits for the endpoint.
  std::function<void(const InstallContext&, const char* node, const char* fatherNode,
                     int delayMs)>
      sendStat;
  // Posts one run of the install job to the worker thread; `cancel` stops
  // it when the user quits. Runs of one window resume each other's download.
  std::function<void(const InstallContext&, std::shared_ptr<InstallReportSink>,
                     std::shared_ptr<const CancelFlag> cancel)>
      postInstallJob;
  // The UI thread's runner: the job's reports, the window's delayed steps
  // and the end of the UI loop go through it.
  std::shared_ptr<tk::TaskRunner> ui;
  std::function<bool(const std::wstring& program, const std::wstring& folder)> launch;
  std::function<std::optional<std::wstring>(tk::Window* owner, const std::wstring& title)> pickFolder;
  std::function<void(const std::wstring& folder)> setCurrentDirectory;
  std::function<std::string()> licenseText;  // UTF-8
  std::function<std::wstring(const std::wstring& installDir)> freeSpaceText;
  // The free bytes where `installDir` lies; none when the system cannot
  // tell (or the service is not set).
  std::function<std::optional<std::uint64_t>(const std::wstring& installDir)> freeSpaceBytes;
  // Told when the job has installed the product (its finish page), for
  // the process's exit code; may be empty.
  std::function<void()> installed;
  // Nobody answers the window (--silent-with-progress): the install starts
  // at once, with the agreement taken as given as in a silent install, and
  // the window ends by itself on the finish page or after a failure, which
  // it shows without its buttons.
  bool unattended = false;
};
