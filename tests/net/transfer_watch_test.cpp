#include "net/transfer_watch.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using std::chrono::milliseconds;

// Drives a watch through a transfer whose byte count at time t (in ms) is
// bytes(t), calling back every `step` ms as libcurl would; returns the ms
// at which the watch gave up, or -1 when it never did within `length`.
long GivesUpAt(TransferWatch::Clock::duration window, const std::function<long(long)>& bytes,
               long length, long step = 250) {
  auto start = TransferWatch::Clock::time_point{};
  TransferWatch watch(window, 1024, start);
  for (long t = step; t <= length; t += step) {
    if (!watch.KeepGoing(start + milliseconds(t), bytes(t))) return t;
  }
  return -1;
}

TEST(TransferWatch, AbandonsTransfersBelowTheFloorForAWholeWindow) {
  const auto minute = std::chrono::seconds(60);
  // Steady 10 KB/s, and just above the floor: never abandoned.
  EXPECT_EQ(GivesUpAt(minute, [](long t) { return t * 10; }, 300000), -1);
  EXPECT_EQ(GivesUpAt(minute, [](long t) { return t * 11 / 10; }, 300000), -1);
  // Nothing at all: abandoned when the first window ends.
  EXPECT_EQ(GivesUpAt(minute, [](long) { return 0; }, 300000), 60000);
  // One byte every 59 s keeps no transfer alive.
  EXPECT_EQ(GivesUpAt(minute, [](long t) { return t / 59000; }, 300000), 60000);
  // Just below the floor on average.
  EXPECT_EQ(GivesUpAt(minute, [](long t) { return t * 9 / 10; }, 300000), 60000);
  // A fast start does not buy a slow tail more than one window: 1 MB in the
  // first 10 s, then 100 B/s, ends from about 69.4 s on.
  long fast_then_drip =
      GivesUpAt(minute, [](long t) { return t < 10000 ? t * 100 : 1000000 + (t - 10000) / 10; },
                300000);
  EXPECT_GE(fast_then_drip, 69250);
  EXPECT_LE(fast_then_drip, 71000);
  // 10 KB/s, then 500 B/s from 30 s on: the last minute brings less than
  // 60 KB from about 86.7 s on (the reference may be a second older).
  long slow_middle = GivesUpAt(
      minute, [](long t) { return t < 30000 ? t * 10 : 300000 + (t - 30000) / 2; }, 300000);
  EXPECT_GE(slow_middle, 86500);
  EXPECT_LE(slow_middle, 88000);
}

TEST(TransferWatch, AShorterWindowScalesTheSameRule) {
  const auto two_seconds = std::chrono::seconds(2);
  EXPECT_EQ(GivesUpAt(two_seconds, [](long) { return 0; }, 10000, 50), 2000);
  EXPECT_EQ(GivesUpAt(two_seconds, [](long t) { return t / 2; }, 10000, 50), 2000);
  EXPECT_EQ(GivesUpAt(two_seconds, [](long t) { return t * 2; }, 10000, 50), -1);
}

TEST(RecentBytes, TheWindowStartsAtTheNewestSampleAWindowOld) {
  const auto start = RecentBytes::Clock::time_point{};
  // An 8 s window sampled at most once a second, told every 250 ms.
  RecentBytes recent(std::chrono::seconds(8), 8);
  EXPECT_TRUE(recent.empty());
  struct Case {
    long now;     // ms
    long oldest;  // ms, of the window's start after it
  } cases[] = {{0, 0}, {750, 0}, {7750, 0}, {8000, 0}, {8250, 0}, {9000, 1000}, {9750, 1000},
               {20000, 12000}};
  long told = 0;
  for (const Case& c : cases) {
    for (; told <= c.now; told += 250) recent.Add(start + milliseconds(told), told * 3);
    ASSERT_FALSE(recent.empty());
    EXPECT_EQ(recent.oldest().at, start + milliseconds(c.oldest)) << c.now;
    EXPECT_EQ(recent.oldest().received, c.oldest * 3) << c.now;
  }
  recent.Clear();
  EXPECT_TRUE(recent.empty());
  recent.Add(start + milliseconds(30000), 5);
  EXPECT_EQ(recent.oldest().received, 5);
}

TEST(ReportPacer, LetsAReportThroughOncePerSpacing) {
  const auto start = ReportPacer::Clock::time_point{};
  ReportPacer pacer(milliseconds(100));
  // The first at once, even at the clock's very start.
  EXPECT_TRUE(pacer.Due(start));
  EXPECT_FALSE(pacer.Due(start + milliseconds(99)));
  EXPECT_TRUE(pacer.Due(start + milliseconds(100)));
  EXPECT_TRUE(pacer.Due(start + milliseconds(101), true));  // forced
  EXPECT_FALSE(pacer.Due(start + milliseconds(200)));       // counted from the forced one
  EXPECT_TRUE(pacer.Due(start + milliseconds(201)));
  pacer.Hold(start + milliseconds(500));
  EXPECT_FALSE(pacer.Due(start + milliseconds(599)));
  pacer.Reset();
  EXPECT_TRUE(pacer.Due(start + milliseconds(599)));
}

}  // namespace
