#include "ui/window_report_sink.h"

#include <cmath>
#include <utility>

#include "ui/progress_text.h"

WindowReportSink::WindowReportSink(tk::WeakPtr<ProgressDisplay> display, PostToUi post)
    : display_(std::move(display)), post_(std::move(post)) {}

void WindowReportSink::Post(std::function<void(ProgressDisplay&)> action) {
  post_(tk::BindWeak(display_, std::move(action)));
}

void WindowReportSink::ShowProgress(double exact) {
  std::wstring text = ProgressText(exact);
  // The bar moves in tenths of a percent: less than a pixel of its width.
  const double value = std::floor(exact * 10) / 10;
  if (value == lastValue_ && text == lastText_) return;
  lastValue_ = value;
  lastText_ = text;
  ++progressPosts_;
  Post([value, text](ProgressDisplay& d) { d.ShowProgress(value, text); });
}

void WindowReportSink::ShowFinishPage() {
  Post([](ProgressDisplay& d) { d.ShowFinishPage(); });
}

void WindowReportSink::MarkInstallFinished() {
  Post([](ProgressDisplay& d) { d.MarkInstallFinished(); });
}

void WindowReportSink::ShowInstallFailed() {
  Post([](ProgressDisplay& d) { d.ShowInstallFailed(); });
}
