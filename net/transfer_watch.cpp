#include "net/transfer_watch.h"

namespace {

// Samples closer than a sixtieth of the window are not kept: the reference
// is then at most that much older than the window, and the history holds
// about sixty samples however often libcurl calls back.
constexpr int kSamplesPerWindow = 60;

}  // namespace

RecentBytes::RecentBytes(Clock::duration window, int samplesPerWindow)
    : window_(window), spacing_(window / samplesPerWindow) {}

void RecentBytes::Add(Clock::time_point now, std::int64_t received) {
  if (samples_.empty() || now - samples_.back().at >= spacing_) samples_.push_back(Sample{now, received});
  // Keep as the window's start the newest sample that is at least a window
  // old.
  while (samples_.size() >= 2 && now - samples_[1].at >= window_) samples_.pop_front();
}

TransferWatch::TransferWatch(Clock::duration window, double floor_bytes_per_second,
                             Clock::time_point start)
    : recent_(window, kSamplesPerWindow),
      needed_(floor_bytes_per_second * std::chrono::duration<double>(window).count()) {
  recent_.Add(start, 0);
}

bool TransferWatch::KeepGoing(Clock::time_point now, std::int64_t received) {
  recent_.Add(now, received);
  const RecentBytes::Sample& reference = recent_.oldest();
  if (now - reference.at < recent_.window()) return true;
  return static_cast<double>(received - reference.received) >= needed_;
}
