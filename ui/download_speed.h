// The download speed the progress page shows: the bytes of the last few
// seconds over their time, so that the text neither jumps with every burst
// of the link nor lags behind a change of it as an average over the whole
// transfer does.
//
// Thread: fed by one transfer's progress reports, on one thread. The
// caller passes the time, so the rule is the same whatever clock drives it.
#pragma once

#include <chrono>
#include <cstdint>

#include "net/transfer_watch.h"

class DownloadSpeed {
 public:
  using Clock = RecentBytes::Clock;

  explicit DownloadSpeed(Clock::duration window = std::chrono::seconds(3));

  // `received` bytes in all had arrived at `now` (times never go back);
  // `average` is the transfer's own average since it began (0: unknown).
  // A count below the last one is a new attempt, and the meter starts
  // over; a count of 0 carries no rate (a resumed attempt reports 0 before
  // it adds what it kept) and is not sampled.
  void Add(Clock::time_point now, std::int64_t received, double average);

  // Bytes per second over the window once a second of it has been seen,
  // the transfer's own average before; 0 while unknown.
  double BytesPerSecond() const;

 private:
  // At least an eighth of the window apart (a few hundred milliseconds).
  RecentBytes recent_;
  RecentBytes::Sample latest_{};
  double average_ = 0;
};
