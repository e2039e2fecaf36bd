// The install job's report sink for the installer window: every report is
// posted to the UI thread as a task bound to the window, so reports arrive
// in order and are dropped once the window is gone.
//
// Thread: the job calls it on the worker thread; the display is touched
// only inside the posted tasks. Ownership: shared between the window's
// click handler and the job, so it lives as long as the job whatever
// happens to the window.
#pragma once

#include <memory>
#include <string>

#include "install/install_job.h"
#include "toolkit/base/task_runner.h"
#include "toolkit/base/weak_ptr.h"
#include "ui/progress_display.h"

class WindowReportSink : public InstallReportSink {
 public:
  // `display` is used only while it lives, on the UI thread; `ui` is the UI
  // thread's runner.
  WindowReportSink(tk::WeakPtr<ProgressDisplay> display, std::shared_ptr<tk::TaskRunner> ui);

  // Posts only when what the window would show changes: a fast download
  // calls this thousands of times a second, while the label shows whole
  // percents and the bar moves by tenths of a percent at most.
  void ShowProgress(double value) override;
  void ShowFinishPage() override;
  void MarkInstallFinished() override;
  void ShowInstallFailed(const InstallFailure& failure) override;

  // How many tasks the progress posted (for the benchmark).
  long long ProgressTasksPosted() const { return progressPosts_; }

 private:
  tk::WeakPtr<ProgressDisplay> display_;
  std::shared_ptr<tk::TaskRunner> ui_;
  // Worker thread only.
  double lastValue_ = -1;
  std::wstring lastText_;
  long long progressPosts_ = 0;
};
