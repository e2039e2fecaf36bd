#include "ui/window_report_sink.h"

#include <cmath>
#include <utility>

#include "ui/progress_text.h"

WindowReportSink::WindowReportSink(tk::WeakPtr<ProgressDisplay> display,
                                   std::shared_ptr<tk::TaskRunner> ui,
                                   std::function<Clock::time_point()> now)
    : display_(std::move(display)), ui_(std::move(ui)), now_(std::move(now)) {}

// The empty status clears the download's line left from before.
void WindowReportSink::ShowProgress(double exact) { Show(exact, std::wstring()); }

void WindowReportSink::ShowDownloadProgress(double value, std::int64_t total,
                                            std::int64_t received, double speed) {
  const Clock::time_point now = now_();
  speed_.Add(now, received, speed);
  const bool restarted = received < lastReceived_;
  const bool moved = !reported_ || received != lastReceived_;
  reported_ = true;
  if (moved) movedAt_ = now;
  if (moved && received > 0) retrying_ = false;
  lastReceived_ = received;
  if (received > mostReceived_) mostReceived_ = received;
  if (total > 0) knownTotal_ = total;
  if (!refresh_.Due(now, restarted)) return;
  std::wstring line;
  if (retrying_ || (received == 0 && mostReceived_ > 0)) {
    // A new connection counts from nothing until its body starts: the
    // figures are those reached before.
    line = DownloadRetryText(knownTotal_, mostReceived_);
  } else if (now - movedAt_ >= kStallAfter) {
    line = DownloadStalledText(knownTotal_, received);
  } else {
    line = DownloadStatusText(total, received, speed_.BytesPerSecond(), changesOnly_);
  }
  // While the size is unknown the bar keeps what it shows.
  Show(value >= 0 ? value : -1, line);
}

void WindowReportSink::ShowDownloadRetry() {
  retrying_ = true;
  refresh_.Hold(now_());
  Show(-1, DownloadRetryText(knownTotal_, mostReceived_));
}

void WindowReportSink::ShowChangesOnlyDownload(bool changesOnly) {
  changesOnly_ = changesOnly;
  // The next report shows at once, counting from its own start.
  refresh_.Reset();
  mostReceived_ = lastReceived_ = 0;
  knownTotal_ = 0;
}

void WindowReportSink::Show(double exact, const std::wstring& status) {
  std::wstring text = lastText_;
  double value = lastValue_;
  // A negative value keeps the last bar and label, so only the line can differ.
  if (exact >= 0) {
    text = ProgressText(exact);
    // The bar moves in tenths of a percent: less than a pixel of its width.
    value = std::floor(exact * 10) / 10;
  }
  const bool bar = value != lastValue_ || text != lastText_;
  const bool line = status != lastStatus_;
  if (!bar && !line) return;
  lastValue_ = value;
  lastText_ = text;
  lastStatus_ = status;
  ++progressPosts_;
  ui_->PostTask(tk::BindWeak(display_, [value, text, status, bar, line](ProgressDisplay& d) {
    if (bar) d.ShowProgress(value, text);
    if (line) d.ShowDownloadStatus(status);
  }));
}

void WindowReportSink::ShowFinishPage() {
  ui_->PostTask(tk::BindWeak(display_, [](ProgressDisplay& d) { d.ShowFinishPage(); }));
}

void WindowReportSink::MarkInstallFinished() {
  ui_->PostTask(tk::BindWeak(display_, [](ProgressDisplay& d) { d.MarkInstallFinished(); }));
}

void WindowReportSink::ShowInstallFailed(const InstallFailure& failure) {
  // The failure is captured by copy, because the task runs after this call may have returned.
  ui_->PostTask(tk::BindWeak(display_, [failure](ProgressDisplay& d) { d.ShowInstallFailed(failure); }));
}
