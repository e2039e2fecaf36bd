#include "ui/window_report_sink.h"

#include <cmath>
#include <utility>

#include "ui/progress_text.h"

WindowReportSink::WindowReportSink(tk::WeakPtr<ProgressDisplay> display,
                                   std::shared_ptr<tk::TaskRunner> ui)
    : display_(std::move(display)), ui_(std::move(ui)) {}

void WindowReportSink::ShowProgress(double exact) {
  std::wstring text = ProgressText(exact);
  // The bar moves in tenths of a percent: less than a pixel of its width.
  const double value = std::floor(exact * 10) / 10;
  if (value == lastValue_ && text == lastText_) return;
  lastValue_ = value;
  lastText_ = text;
  ++progressPosts_;
  ui_->PostTask(tk::BindWeak(display_, [value, text](ProgressDisplay& d) { d.ShowProgress(value, text); }));
}

void WindowReportSink::ShowFinishPage() {
  ui_->PostTask(tk::BindWeak(display_, [](ProgressDisplay& d) { d.ShowFinishPage(); }));
}

void WindowReportSink::MarkInstallFinished() {
  ui_->PostTask(tk::BindWeak(display_, [](ProgressDisplay& d) { d.MarkInstallFinished(); }));
}

void WindowReportSink::ShowInstallFailed(const InstallFailure& failure) {
  ui_->PostTask(tk::BindWeak(display_, [failure](ProgressDisplay& d) { d.ShowInstallFailed(failure); }));
}
