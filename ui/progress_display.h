// What the install job's reports turn into on the installer window. The
// window implements it; WindowReportSink calls it on the UI thread only.
#pragma once

#include <string>

#include "install/install_report.h"

class ProgressDisplay {
 public:
  virtual ~ProgressDisplay() = default;
  // The bar's value and the words under it.
  virtual void ShowProgress(double value, const std::wstring& text) = 0;
  // The download's line (size, speed, time left) under them; empty outside
  // the download.
  virtual void ShowDownloadStatus(const std::wstring& line) = 0;
  virtual void ShowFinishPage() = 0;
  virtual void MarkInstallFinished() = 0;
  virtual void ShowInstallFailed(const InstallFailure& failure) = 0;
};
