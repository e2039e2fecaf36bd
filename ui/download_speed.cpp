/*
 * Add keeps a short queue of spaced samples plus the newest report; BytesPerSecond divides the
 * bytes gained since the oldest sample by the time between the two.
 */
#include "ui/download_speed.h"

namespace {

constexpr DownloadSpeed::Clock::duration kLeastSpan = std::chrono::seconds(1);

}  // namespace

DownloadSpeed::DownloadSpeed(Clock::duration window) : window_(window) {}

void DownloadSpeed::Add(Clock::time_point now, std::int64_t received, double average) {
  average_ = average;
  if (!samples_.empty() && received < latest_.received) samples_.clear();
  if (received <= 0) return;
  latest_ = {now, received};
  // With the default 3 s window, samples lie at least 375 ms apart, so the queue holds at most
  // nine however often reports arrive.
  if (samples_.empty() || now - samples_.back().at >= window_ / 8) samples_.push_back(latest_);
  // Keep one sample at or before the window's start.
  while (samples_.size() > 1 && samples_[1].at <= now - window_) samples_.pop_front();
}

double DownloadSpeed::BytesPerSecond() const {
  if (samples_.empty()) return average_;
  const Sample& first = samples_.front();
  const double span = std::chrono::duration<double>(latest_.at - first.at).count();
  if (latest_.at - first.at < kLeastSpan || span <= 0) return average_;
  return static_cast<double>(latest_.received - first.received) / span;
}
