#include "ui/window_report_sink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "tests/base/fake_task_runner.h"

namespace {

struct RecordingDisplay : ProgressDisplay {
  std::vector<std::pair<double, std::wstring>> shown;
  std::vector<std::wstring> lines;
  int finish = 0, finished = 0, failed = 0;
  void ShowProgress(double v, const std::wstring& t) override { shown.emplace_back(v, t); }
  void ShowDownloadStatus(const std::wstring& line) override { lines.push_back(line); }
  void ShowFinishPage() override { ++finish; }
  void MarkInstallFinished() override { ++finished; }
  void ShowInstallFailed(const InstallFailure&) override { ++failed; }
};

struct SinkFixture {
  RecordingDisplay display;
  tk::WeakPtrFactory<ProgressDisplay> window{&display};
  std::vector<tk::Task> posted;
  std::shared_ptr<FakeTaskRunner> ui = [this] {
    auto runner = std::make_shared<FakeTaskRunner>();
    runner->post = [this](tk::Task t) { posted.push_back(std::move(t)); };
    return runner;
  }();
  WindowReportSink::Clock::time_point now{};
  WindowReportSink sink{window.GetWeakPtr(), ui, [this] { return now; }};
  void RunPosted() {
    for (auto& t : posted) t();
    posted.clear();
  }
};

const std::wstring kPrefix = L"\u6b63\u5728\u5b89\u88c5\uff0c\u8bf7\u4e0d\u8981\u5173\u95ed\uff1a";

// The bar gets tenths of a percent, the label whole ones.
TEST(ReportSinkTest, ValuesAndTexts) {
  struct Case {
    double reported, value;
    std::wstring text;
  } cases[] = {
      {25, 25, kPrefix + L"25%"},
      {25.25, 25.2, kPrefix + L"25%"},
      {2.96, 2.9, kPrefix + L"3%"},
      {97, 97, kPrefix + L"97%"},
      {100, 100, kPrefix},
  };
  for (const Case& c : cases) {
    SinkFixture f;
    f.sink.ShowProgress(c.reported);
    f.RunPosted();
    ASSERT_EQ(f.display.shown.size(), 1u) << c.reported;
    EXPECT_DOUBLE_EQ(f.display.shown[0].first, c.value);
    EXPECT_EQ(f.display.shown[0].second, c.text);
  }
}

TEST(ReportSinkTest, AFastDownloadPostsOnlyWhatChangesTheDisplay) {
  SinkFixture f;
  const int steps = 12800;  // 200 MB in 16 kB callbacks
  for (int k = 1; k <= steps; ++k) f.sink.ShowProgress(2 + 48.0 * k / steps);
  f.sink.ShowProgress(50);  // the extraction's first item shows nothing new
  // The bar moves in tenths of a percent from 2 to 50 (481 steps) and the
  // label's whole percent changes 48 times besides.
  EXPECT_LE(f.posted.size(), 481u + 49u);
  EXPECT_EQ(static_cast<long long>(f.posted.size()), f.sink.ProgressTasksPosted());
  f.RunPosted();
  EXPECT_EQ(f.display.shown.back().second, kPrefix + L"50%");
  EXPECT_DOUBLE_EQ(f.display.shown.back().first, 50);
}

const std::wstring kDownloading = L"\u6b63\u5728\u4e0b\u8f7d ";  // 正在下载

// What the job reports for `received` of `total` bytes.
void Download(SinkFixture& f, std::int64_t total, std::int64_t received, double speed) {
  f.sink.ShowDownloadProgress(DownloadProgressValue(total, received), total, received, speed);
}

TEST(ReportSinkTest, TheDownloadsLineIsRenewedAFewTimesASecond) {
  SinkFixture f;
  const std::int64_t total = 100 << 20;
  // 1 MB/s in 16 kB callbacks for 10 s, each callback 15.6 ms apart.
  const int steps = 640;
  for (int k = 1; k <= steps; ++k) {
    f.now = WindowReportSink::Clock::time_point(std::chrono::microseconds(15625LL * k));
    Download(f, total, 16384LL * k, 1 << 20);
  }
  f.RunPosted();
  // Ten seconds at most every 300 ms, the first at once, each task with
  // the bar, the label and the line as they then were.
  EXPECT_GE(f.sink.ProgressTasksPosted(), 30);
  EXPECT_LE(f.sink.ProgressTasksPosted(), 34);
  EXPECT_EQ(f.display.lines.size(), static_cast<std::size_t>(f.sink.ProgressTasksPosted()));
  EXPECT_EQ(f.display.lines.back(), kDownloading + L"9.7 MB / 100 MB \u00b7 1.0 MB/s \u00b7 "
                                    L"\u5269\u4f59\u7ea6 2 \u5206\u949f");  // 剩余约 2 分钟
  EXPECT_DOUBLE_EQ(f.display.shown.back().first, 4.8);
  EXPECT_EQ(f.display.shown.back().second, kPrefix + L"5%");

  // The extraction shows the installing text alone.
  f.sink.ShowProgress(50);
  f.RunPosted();
  EXPECT_EQ(f.display.lines.back(), L"");
  EXPECT_EQ(f.display.shown.back().second, kPrefix + L"50%");
}

TEST(ReportSinkTest, UnknownLengthAndANewAttempt) {
  SinkFixture f;
  // No length: no bar value, the line alone.
  Download(f, 0, 300 << 10, 0);
  f.RunPosted();
  EXPECT_TRUE(f.display.shown.empty());
  ASSERT_EQ(f.display.lines.size(), 1u);
  EXPECT_EQ(f.display.lines[0], kDownloading + L"300 KB");
  // Within the same 300 ms nothing new is posted.
  f.now += std::chrono::milliseconds(100);
  Download(f, 0, 400 << 10, 0);
  EXPECT_TRUE(f.posted.empty());
  // The next attempt (another resolver) starts over: shown at once.
  f.now += std::chrono::milliseconds(100);
  Download(f, 1 << 20, 1 << 10, 0);
  f.RunPosted();
  EXPECT_EQ(f.display.lines.back(), kDownloading + L"1.0 KB / 1.0 MB");
  EXPECT_EQ(f.display.shown.back().second, kPrefix + L"2%");
}

// 连接无响应，正在等待… / 连接中断，正在重试…
const std::wstring kStalled = L"\u8fde\u63a5\u65e0\u54cd\u5e94\uff0c\u6b63\u5728\u7b49\u5f85\u2026";
const std::wstring kRetrying = L"\u8fde\u63a5\u4e2d\u65ad\uff0c\u6b63\u5728\u91cd\u8bd5\u2026";

// A transfer that goes quiet, breaks and is tried again: the line says so
// with the figures reached, never frozen figures or "正在下载 0 B", and the
// bar keeps its place until bytes move again.
TEST(ReportSinkTest, AStallAndARetrySaySo) {
  SinkFixture f;
  const std::int64_t total = 1152 << 10;  // 1.1 MB
  const std::int64_t reached = 575 << 10;
  auto second = [&f](int s) { f.now = WindowReportSink::Clock::time_point(std::chrono::seconds(s)); };
  second(1);
  Download(f, total, reached, 100 << 10);
  f.RunPosted();
  EXPECT_EQ(f.display.lines.back().rfind(kDownloading + L"575 KB / 1.1 MB", 0), 0u);
  const double bar = f.display.shown.back().first;
  // The transfer tells the same count once a second while nothing comes.
  for (int s = 2; s <= 5; ++s) {
    second(s);
    Download(f, total, reached, 100 << 10);
  }
  f.RunPosted();
  EXPECT_EQ(f.display.lines.back().rfind(kDownloading, 0), 0u) << "four quiet seconds are no stall yet";
  second(6);
  Download(f, total, reached, 0);
  f.RunPosted();
  EXPECT_EQ(f.display.lines.back(), kStalled + L" 575 KB / 1.1 MB");

  // The attempt is given up and the next one connects, counting from 0.
  second(7);
  f.sink.ShowDownloadRetry();
  f.RunPosted();
  EXPECT_EQ(f.display.lines.back(), kRetrying + L" 575 KB / 1.1 MB");
  second(8);
  Download(f, 0, 0, 0);
  f.RunPosted();
  EXPECT_EQ(f.display.lines.back(), kRetrying + L" 575 KB / 1.1 MB");
  // The same connection, quiet for long: still trying again, not a stall.
  second(20);
  Download(f, 0, 0, 0);
  f.RunPosted();
  EXPECT_EQ(f.display.lines.back(), kRetrying + L" 575 KB / 1.1 MB");
  EXPECT_DOUBLE_EQ(f.display.shown.back().first, bar);
  for (const std::wstring& line : f.display.lines) {
    EXPECT_EQ(line.find(L"0 B"), std::wstring::npos) << "no zero figures";
  }

  // A resumed body: the figures go on.
  second(21);
  Download(f, total, reached + (10 << 10), 50 << 10);
  f.RunPosted();
  EXPECT_EQ(f.display.lines.back().rfind(kDownloading + L"585 KB / 1.1 MB", 0), 0u);

  // A first connection that answers nothing for a while says so too, and
  // an attempt that got nothing is followed by a reconnection.
  SinkFixture g;
  Download(g, 0, 0, 0);
  g.now += std::chrono::seconds(6);
  Download(g, 0, 0, 0);
  g.RunPosted();
  EXPECT_EQ(g.display.lines.back(), kStalled);
  g.sink.ShowDownloadRetry();
  g.RunPosted();
  EXPECT_EQ(g.display.lines.back(), L"\u6b63\u5728\u91cd\u65b0\u8fde\u63a5\u2026");  // 正在重新连接…
}

TEST(ReportSinkTest, ReportsAreDroppedOnceTheWindowIsGone) {
  SinkFixture f;
  f.sink.ShowProgress(96);
  f.sink.ShowFinishPage();
  f.window.InvalidateWeakPtrs();  // the window is gone
  f.sink.MarkInstallFinished();
  f.RunPosted();
  EXPECT_TRUE(f.display.shown.empty());
  EXPECT_EQ(f.display.finish + f.display.finished, 0);
}

}  // namespace
