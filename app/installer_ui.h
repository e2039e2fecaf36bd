// The installer's UI on the UI thread: the skin, the installer window, and
// their orderly end.
//
// Thread: UI thread. Ownership: owns the skin session; the installer
// window deletes itself after its last message, and Stop deletes whatever
// window is still there when the UI loop has ended.
#pragma once

#include <memory>
#include <string>

#include "app/window_services.h"
#include "install/online/online_job.h"
#include "skin/skin_session.h"
#include "sys/cancel_flag.h"
#include "sys/support_log.h"
#include "toolkit/base/weak_ptr.h"
#include "toolkit/core/platform.h"

class ExePageWnd;
class StatSender;

class InstallerUi {
 public:
  // What the command line asks of the window beyond the folder.
  struct Run {
    InstallChoices choices;  // what the install job is asked
    bool unattended = false; // --silent-with-progress (ExePageServices::unattended)
    JobEnded jobEnded;       // how each job ended (worker thread; may be empty)
    // Set by a stop request that may come before the window exists (may be
    // null): Start then ends the run at once, as StopFromOutside would.
    std::shared_ptr<const CancelFlag> stopRequested;
  };

  // `stats` carries the window's funnel events; it outlives the UI.
  // `installDir`: the folder the command line names (may be empty);
  // `log`: the run's support log (may be null).
  InstallerUi(tk::Platform& platform, StatSender& stats, std::wstring installDir,
              SupportLogRef log, Run run);
  ~InstallerUi();

  // Loads the skin, creates the installer window and shows it centred on
  // page 0 (unattended: on the progress page, installing). When the window
  // cannot be created the UI loop ends at once.
  void Start();
  // A stop request (a signal), on the UI thread: the window quits as
  // after a confirmed quit, or closes once the installation has finished.
  void StopFromOutside();
  // After the UI loop: windows first, then the toolkit.
  void Stop();
  // The install job installed the product while the window was there.
  bool Installed() const { return installed_; }
  // Why the window could not be shown (logged); empty when it was.
  const std::wstring& SkinFailure() const { return skinFailure_; }

 private:
  tk::Platform& platform_;
  StatSender& stats_;
  const std::wstring installDir_;
  const SupportLogRef log_;
  const Run run_;
  SkinSession skin_;
  tk::WeakPtr<ExePageWnd> window_;
  bool installed_ = false;
  std::wstring skinFailure_;
};
