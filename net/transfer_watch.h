// Decides when a download has become too slow to wait for: the bytes that
// arrived over the last `window` stay below `floor` bytes per second on
// average. A transfer that receives nothing at all is the extreme case, so
// a server that sends one byte now and then is abandoned like a silent one.
//
// Thread: used by one transfer on its thread. The caller passes the time,
// so the rule is the same whatever clock drives it.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>

class TransferWatch {
 public:
  using Clock = std::chrono::steady_clock;

  // The watch starts at `start` with nothing received.
  TransferWatch(Clock::duration window, double floor_bytes_per_second, Clock::time_point start);

  // Records that `received` bytes in all had arrived at `now` (times never
  // go back). False once the last window received too little.
  bool KeepGoing(Clock::time_point now, std::int64_t received);

 private:
  struct Sample {
    Clock::time_point at;
    std::int64_t received;
  };
  Clock::duration window_;
  Clock::duration spacing_;  // samples kept at least this far apart
  double needed_;            // bytes a whole window must bring
  std::deque<Sample> samples_;  // oldest first; the first is the reference
};
