// The installer's UI on the UI thread: the skin, the installer window, and
// their orderly end.
//
// Thread: UI thread. Ownership: owns the skin session; the installer
// window deletes itself after its last message, and Stop deletes whatever
// window is still there when the UI loop has ended.
#pragma once

#include <string>

#include "install/online_job.h"
#include "skin/skin_session.h"
#include "sys/support_log.h"
#include "toolkit/base/weak_ptr.h"
#include "toolkit/core/platform.h"

class ExePageWnd;
class StatSender;

class InstallerUi {
 public:
  // `stats` carries the window's funnel events; it outlives the UI.
  // `installDir`: the folder the command line names (may be empty);
  // `log`: the run's support log (may be null); `choices`: what the
  // command line asks of the install job.
  InstallerUi(tk::Platform& platform, StatSender& stats, std::wstring installDir,
              SupportLogRef log, InstallChoices choices = {});
  ~InstallerUi();

  // Loads the skin, creates the installer window and shows it centred on
  // page 0. When the window cannot be created the UI loop ends at once.
  void Start();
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
  const InstallChoices choices_;
  SkinSession skin_;
  tk::WeakPtr<ExePageWnd> window_;
  bool installed_ = false;
  std::wstring skinFailure_;
};
