// How fast a transfer is going lately: the running byte count sampled over
// a sliding window (RecentBytes); how often its progress is passed on
// (ReportPacer); and the rule that gives up a download too slow to wait
// for (TransferWatch): the bytes that arrived over the last
// `window` stay below `floor` bytes per second on average. A transfer that
// receives nothing at all is the extreme case, so a server that sends one
// byte now and then is abandoned like a silent one.
//
// Thread: each used by one transfer on its thread. The caller passes the
// time, so the rule is the same whatever clock drives it.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>

// Samples of a running byte count, at most `samplesPerWindow` of them per
// window however often it is told, so that the bytes of the last window
// can be read off: the oldest sample kept is the newest one that is at
// least a window old (or the first of all while the transfer is younger).
class RecentBytes {
 public:
  using Clock = std::chrono::steady_clock;
  struct Sample {
    Clock::time_point at;
    std::int64_t received;
  };

  RecentBytes(Clock::duration window, int samplesPerWindow);

  // `received` bytes in all had arrived at `now` (times never go back).
  void Add(Clock::time_point now, std::int64_t received);
  // Forgets every sample (the count starts over).
  void Clear() { samples_.clear(); }

  bool empty() const { return samples_.empty(); }
  // The start of the window; only when not empty.
  const Sample& oldest() const { return samples_.front(); }
  Clock::duration window() const { return window_; }

 private:
  Clock::duration window_;
  Clock::duration spacing_;     // samples kept at least this far apart
  std::deque<Sample> samples_;  // oldest first
};

// Lets a transfer's reports through at most once every `spacing`: the first
// at once, then the next one `spacing` after the latest let through.
class ReportPacer {
 public:
  using Clock = RecentBytes::Clock;

  explicit ReportPacer(Clock::duration spacing) : spacing_(spacing) {}

  // True when a report at `now` goes through (`force`: whatever the time);
  // the next one is then due `spacing` later.
  bool Due(Clock::time_point now, bool force = false) {
    if (now < due_ && !force) return false;
    Hold(now);
    return true;
  }
  // No report before `spacing` from `now`.
  void Hold(Clock::time_point now) { due_ = now + spacing_; }
  // The next report goes through at once.
  void Reset() { due_ = Clock::time_point{}; }

 private:
  Clock::duration spacing_;
  Clock::time_point due_{};
};

class TransferWatch {
 public:
  using Clock = RecentBytes::Clock;

  // The watch starts at `start` with nothing received.
  TransferWatch(Clock::duration window, double floor_bytes_per_second, Clock::time_point start);

  // Records that `received` bytes in all had arrived at `now` (times never
  // go back). False once the last window received too little.
  bool KeepGoing(Clock::time_point now, std::int64_t received);

 private:
  RecentBytes recent_;
  double needed_;  // bytes a whole window must bring
};
