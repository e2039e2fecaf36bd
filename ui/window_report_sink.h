// The install job's report sink for the installer window: every report is
// posted to the UI thread as a task bound to the window, so reports arrive
// in order and are dropped once the window is gone.
//
// Thread: the job calls it on the worker thread; the display is touched
// only inside the posted tasks. Ownership: shared between the window's
// click handler and the job, so it lives as long as the job whatever
// happens to the window.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "install/install_report.h"
#include "net/transfer_watch.h"
#include "toolkit/base/task_runner.h"
#include "toolkit/base/weak_ptr.h"
#include "ui/download_speed.h"
#include "ui/progress_display.h"

class WindowReportSink : public InstallReportSink {
 public:
  using Clock = std::chrono::steady_clock;
  // `display` is used only while it lives, on the UI thread; `ui` is the UI
  // thread's runner. `now` is the clock of the download's line (tests give
  // their own).
  WindowReportSink(tk::WeakPtr<ProgressDisplay> display, std::shared_ptr<tk::TaskRunner> ui,
                   std::function<Clock::time_point()> now = &Clock::now);

  // Each posts only when what the window would show changes, in one task
  // for the bar, its label and the download's line together. A download
  // reports thousands of times a second; the page follows it at most
  // every kRefreshInterval (the first report, and the first of a new
  // attempt, at once), showing the latest figures, so that the line does
  // not flicker and the UI thread gets a few tasks a second whatever the
  // link's speed. Outside the download (extraction, registration) every
  // change shows, the line is empty, the label shows whole percents and
  // the bar moves by tenths of a percent at most.
  // When nothing new arrives the line says so instead of frozen figures:
  // once the count has not moved for kStallAfter it tells that the
  // connection is quiet, and between attempts (a retry, or a transfer
  // that starts again from nothing) that it is trying again, both with
  // the most that had arrived; the bar keeps its place meanwhile.
  void ShowProgress(double value) override;
  void ShowDownloadProgress(double value, std::int64_t total, std::int64_t received,
                            double speed) override;
  void ShowDownloadRetry() override;
  // The line names the changed files while they alone are downloaded.
  void ShowChangesOnlyDownload(bool changesOnly) override;
  void ShowFinishPage() override;
  void MarkInstallFinished() override;
  void ShowInstallFailed(const InstallFailure& failure) override;

  // How many tasks the progress posted (for the benchmark).
  long long ProgressTasksPosted() const { return progressPosts_; }

  static constexpr Clock::duration kRefreshInterval = std::chrono::milliseconds(300);
  static constexpr Clock::duration kStallAfter = std::chrono::seconds(5);

 private:
  // Posts what differs from the last post: the bar and label, the line.
  void Show(double exact, const std::wstring& status);

  tk::WeakPtr<ProgressDisplay> display_;
  std::shared_ptr<tk::TaskRunner> ui_;
  std::function<Clock::time_point()> now_;
  // Worker thread only.
  double lastValue_ = -1;
  std::wstring lastText_;
  std::wstring lastStatus_;
  std::int64_t lastReceived_ = 0;
  std::int64_t mostReceived_ = 0;   // the most any attempt had received
  std::int64_t knownTotal_ = 0;     // the last total told (0: never)
  bool reported_ = false;           // a download report has come
  bool retrying_ = false;           // between attempts, until bytes move again
  bool changesOnly_ = false;        // only the changed files are downloaded
  Clock::time_point movedAt_{};     // when the count last changed
  ReportPacer refresh_{kRefreshInterval};
  DownloadSpeed speed_;
  long long progressPosts_ = 0;
};
