// The download's line under the progress bar: sizes, speeds and the time
// left as people read them.
#include "ui/progress_text.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr std::int64_t kKB = 1024, kMB = 1024 * kKB, kGB = 1024 * kMB;

TEST(ProgressTextTest, ByteSizes) {
  const struct {
    std::int64_t bytes;
    const wchar_t* text;
  } cases[] = {
      {-5, L"0 B"},
      {0, L"0 B"},
      {999, L"999 B"},
      {1000, L"1.0 KB"},  // four digits go to the next unit
      {1536, L"1.5 KB"},
      {99 * kKB + 983, L"100 KB"},  // 99.96 rounds up past the decimal
      {1023 * kKB, L"1.0 MB"},
      {36909875, L"35.2 MB"},
      {108 * kMB, L"108 MB"},
      {108 * kMB + 600 * kKB, L"109 MB"},
      {1258291, L"1.2 MB"},
      {2 * kGB + 300 * kMB, L"2.3 GB"},
      {1500 * kGB, L"1500 GB"},  // the largest unit takes any number
  };
  for (const auto& c : cases) EXPECT_EQ(ByteSizeText(c.bytes), c.text) << c.bytes;
}

TEST(ProgressTextTest, TimeLeft) {
  const std::wstring left = L"\u5269\u4f59\u7ea6 ";  // 剩余约
  const std::wstring sec = L" \u79d2", min = L" \u5206\u949f", hour = L" \u5c0f\u65f6";
  const struct {
    double seconds;
    std::wstring text;
  } cases[] = {
      {0, L""},
      {-1, L""},
      {0.2, left + L"1" + sec},
      {9, left + L"9" + sec},
      {12, left + L"10" + sec},  // steps of 5 from 10 s
      {13, left + L"15" + sec},
      {57, left + L"55" + sec},
      {58, left + L"1" + min},
      {60.7, left + L"1" + min},
      {90, left + L"2" + min},
      {3569, left + L"59" + min},
      {3570, left + L"1" + hour},
      {5400, left + L"1.5" + hour},
      {9.96 * 3600, left + L"10" + hour},
      {30 * 3600 + 1000, left + L"30" + hour},
      {99 * 3600 + 1, L""},  // beyond any use
  };
  for (const auto& c : cases) EXPECT_EQ(TimeLeftText(c.seconds), c.text) << c.seconds;
}

TEST(ProgressTextTest, DownloadLine) {
  const std::wstring downloading = L"\u6b63\u5728\u4e0b\u8f7d ";  // 正在下载
  const std::wstring dot = L" \u00b7 ";
  const std::wstring left = L"\u5269\u4f59\u7ea6 ";
  const struct {
    std::int64_t total, received;
    double speed;
    std::wstring text;
  } cases[] = {
      // The example people were shown.
      {108 * kMB, 36909875, 1258291,
       downloading + L"35.2 MB / 108 MB" + dot + L"1.2 MB/s" + dot + left + L"1 \u5206\u949f"},
      // Unknown length: no total, no time left.
      {0, 512 * kKB, 300 * kKB, downloading + L"512 KB" + dot + L"300 KB/s"},
      // No speed yet: no time left either.
      {108 * kMB, 0, 0, downloading + L"0 B / 108 MB"},
      // Done: nothing left to wait for.
      {4 * kGB, 4 * kGB, 50 * kMB, downloading + L"4.0 GB / 4.0 GB" + dot + L"50.0 MB/s"},
      // A crawl: the estimate says nothing and is left out.
      {4 * kGB, kKB, 2, downloading + L"1.0 KB / 4.0 GB" + dot + L"2 B/s"},
  };
  for (const auto& c : cases) EXPECT_EQ(DownloadStatusText(c.total, c.received, c.speed), c.text);
  // An upgrade that fetches only the changed files says so: 正在下载更新的文件.
  EXPECT_EQ(DownloadStatusText(2 * kMB, kMB, 0, true),
            L"\u6b63\u5728\u4e0b\u8f7d\u66f4\u65b0\u7684\u6587\u4ef6 1.0 MB / 2.0 MB");
}

}  // namespace
