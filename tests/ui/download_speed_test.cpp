// The smoothing of the speed behind the download's line.
#include "ui/download_speed.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace {

using std::chrono::milliseconds;

TEST(DownloadSpeedTest, SmoothsOverItsWindowAndStartsOverWithANewAttempt) {
  const DownloadSpeed::Clock::time_point t0{};
  DownloadSpeed speed(std::chrono::seconds(3));
  EXPECT_EQ(speed.BytesPerSecond(), 0);
  // Under a second of samples: the transfer's own average.
  speed.Add(t0, 100, 0);
  speed.Add(t0 + milliseconds(500), 600, 1200);
  EXPECT_EQ(speed.BytesPerSecond(), 1200);
  // Bursts of 1 MB every half second with nothing between: 2 MB/s.
  std::int64_t received = 600;
  for (int k = 1; k <= 20; ++k) {
    received += 1000000;
    speed.Add(t0 + milliseconds(500 + 500 * k), received, 0);
    speed.Add(t0 + milliseconds(500 + 500 * k + 250), received, 0);
  }
  EXPECT_NEAR(speed.BytesPerSecond(), 2e6, 2e6 * 0.1);
  // The link slows to 100 kB/s: within the window the figure follows.
  auto at = t0 + milliseconds(10750);
  for (int k = 1; k <= 40; ++k) speed.Add(at + milliseconds(100 * k), received += 10000, 0);
  EXPECT_NEAR(speed.BytesPerSecond(), 1e5, 1e5 * 0.15);
  // A new attempt starts at 0, then resumes from a kept part: no spike.
  at += milliseconds(4000);
  speed.Add(at, 0, 0);
  speed.Add(at + milliseconds(100), 5000000, 0);
  speed.Add(at + milliseconds(1200), 5000000 + 550000, 500000);
  EXPECT_NEAR(speed.BytesPerSecond(), 5e5, 1e3);
}

}  // namespace
