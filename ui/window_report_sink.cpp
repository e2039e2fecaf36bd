#include "ui/window_report_sink.h"

#include <cmath>
#include <utility>

#include "ui/progress_text.h"

WindowReportSink::WindowReportSink(tk::WeakPtr<ProgressDisplay> display, PostToUi post)
    : display_(std::move(display)), post_(std::move(post)) {}

void WindowReportSink::ShowProgress(double exact) {
  std::wstring text = ProgressText(exact);
  // The bar moves in tenths of a percent: less than a pixel of its width.
  const double value = std::floor(exact * 10) / 10;
  if (value == lastValue_ && text == lastText_) return;
  lastValue_ = value;
  lastText_ = text;
  ++progressPosts_;
  post_(tk::BindWeak(display_, [value, text](ProgressDisplay& d) { d.ShowProgress(value, text); }));
}

void WindowReportSink::ShowFinishPage() {
  post_(tk::BindWeak(display_, [](ProgressDisplay& d) { d.ShowFinishPage(); }));
}

void WindowReportSink::MarkInstallFinished() {
  post_(tk::BindWeak(display_, [](ProgressDisplay& d) { d.MarkInstallFinished(); }));
}

void WindowReportSink::ShowInstallFailed(const InstallFailure& failure) {
  post_(tk::BindWeak(display_, [failure](ProgressDisplay& d) { d.ShowInstallFailed(failure); }));
}
