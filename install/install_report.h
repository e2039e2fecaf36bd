// How the install job talks back to whoever shows it (the installer window,
// the unattended run): the report sink, the progress scale its values come
// on, and the failure it reports (install_failure.h). All the window needs
// of the job's side, without the job itself.
#pragma once

#include <cstdint>

#include "install/install_failure.h"

// Every call is made on the worker thread; an implementation that acts on
// a window posts the call to the UI thread bound to that window
// (tk::PostToThread with tk::BindWeak), so calls arrive in order and are
// dropped once the window is gone.
class InstallReportSink {
 public:
  virtual ~InstallReportSink() = default;
  // A new value of the progress scale (below); during the download from
  // inside the transfer, so it must return quickly and never block it.
  virtual void ShowProgress(double value) = 0;
  // The download's report, from inside the transfer like ShowProgress:
  // its value on the scale (negative while there is none to show, see
  // DownloadProgressValue) with the counts behind it (bytes expected, 0
  // while unknown; bytes received; the transfer's average speed in bytes
  // per second, 0 while unknown). A sink that shows only the scale keeps
  // this default.
  virtual void ShowDownloadProgress(double value, std::int64_t /*total*/,
                                    std::int64_t /*received*/, double /*speed*/) {
    if (value >= 0) ShowProgress(value);
  }
  // A download attempt ended without the package and the job tries again
  // (another resolver); the next attempt's reports follow. A sink that
  // shows no download line keeps this default.
  virtual void ShowDownloadRetry() {}
  // True: the download that follows brings only the package's items that
  // changed (an upgrade from the installed version), and its reports count
  // those bytes alone; false: that was given up and the whole package
  // follows. A sink whose download line says nothing of it keeps this
  // default.
  virtual void ShowChangesOnlyDownload(bool /*changesOnly*/) {}
  virtual void ShowFinishPage() = 0;
  virtual void MarkInstallFinished() = 0;
  // The installation failed, for `failure`'s reason; the window shows it
  // and offers a retry. Sent once, after the "error" event was queued.
  virtual void ShowInstallFailed(const InstallFailure& failure) = 0;
};

// The progress scale, which the job alone owns (the window only shows the
// values): the download fills 2..50, the extraction 50..94, then 96 once
// the product is registered and 97 before it is started.
//
// The download's value: received / total * 50, at least 2; negative when
// either count is 0 (nothing to show then).
double DownloadProgressValue(std::int64_t total, std::int64_t received);
// The extraction's value for item `index` of `count`: 50 for the first,
// at most 94.
int ExtractionProgressValue(std::int64_t index, std::int64_t count);
constexpr int kRegisteredProgress = 96;
constexpr int kLaunchProgress = 97;
