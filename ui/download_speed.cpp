#include "ui/download_speed.h"

namespace {

constexpr DownloadSpeed::Clock::duration kLeastSpan = std::chrono::seconds(1);

}  // namespace

DownloadSpeed::DownloadSpeed(Clock::duration window) : recent_(window, 8) {}

void DownloadSpeed::Add(Clock::time_point now, std::int64_t received, double average) {
  average_ = average;
  if (!recent_.empty() && received < latest_.received) recent_.Clear();
  if (received <= 0) return;
  latest_ = {now, received};
  recent_.Add(now, received);
}

double DownloadSpeed::BytesPerSecond() const {
  if (recent_.empty()) return average_;
  const RecentBytes::Sample& first = recent_.oldest();
  const double span = std::chrono::duration<double>(latest_.at - first.at).count();
  if (latest_.at - first.at < kLeastSpan || span <= 0) return average_;
  return static_cast<double>(latest_.received - first.received) / span;
}
