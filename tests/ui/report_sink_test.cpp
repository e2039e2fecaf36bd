#include "ui/window_report_sink.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct RecordingDisplay : ProgressDisplay {
  std::vector<std::pair<double, std::wstring>> downloads;
  std::vector<int> percents;
  int finish = 0, finished = 0, failed = 0;
  void ShowDownloadProgress(double v, const std::wstring& t) override { downloads.emplace_back(v, t); }
  void ShowProgressPercent(int p) override { percents.push_back(p); }
  void ShowFinishPage() override { ++finish; }
  void MarkInstallFinished() override { ++finished; }
  void ShowInstallFailed() override { ++failed; }
};

struct SinkFixture {
  RecordingDisplay display;
  tk::WeakPtrFactory<ProgressDisplay> window{&display};
  std::vector<tk::Task> posted;
  WindowReportSink sink{window.GetWeakPtr(), [this](tk::Task t) { posted.push_back(std::move(t)); }};
  void RunPosted() {
    for (auto& t : posted) t();
    posted.clear();
  }
};

const std::wstring kPrefix = L"\u6b63\u5728\u5b89\u88c5\uff0c\u8bf7\u4e0d\u8981\u5173\u95ed\uff1a";

TEST(ReportSinkTest, DownloadValuesAndTexts) {
  struct Case {
    std::int64_t total, received;
    double value;
    std::wstring text;
  } cases[] = {
      {200, 100, 25, kPrefix + L"25%"},
      {100, 1, 2, kPrefix + L"2%"},  // at least 2
      {1000, 1000, 50, kPrefix + L"50%"},
  };
  for (const Case& c : cases) {
    SinkFixture f;
    f.sink.OnDownloadProgress(c.total, c.received);
    f.RunPosted();
    ASSERT_EQ(f.display.downloads.size(), 1u) << c.received;
    EXPECT_DOUBLE_EQ(f.display.downloads[0].first, c.value);
    EXPECT_EQ(f.display.downloads[0].second, c.text);
  }
  SinkFixture f;
  f.sink.OnDownloadProgress(0, 100);  // size not known yet
  f.sink.OnDownloadProgress(100, 0);
  EXPECT_TRUE(f.posted.empty());
}

TEST(ReportSinkTest, AFastDownloadPostsOnlyWhatChangesTheDisplay) {
  SinkFixture f;
  const std::int64_t total = 200 * 1024 * 1024;
  for (std::int64_t received = 16 * 1024; received <= total; received += 16 * 1024) {
    f.sink.OnDownloadProgress(total, received);
  }
  // 12,800 callbacks; the bar moves in tenths of a percent from 2 to 50
  // (481 steps) and the label's whole percent changes 48 times besides.
  EXPECT_LE(f.posted.size(), 481u + 49u);
  EXPECT_EQ(static_cast<long long>(f.posted.size()), f.sink.DownloadTasksPosted());
  f.RunPosted();
  EXPECT_EQ(f.display.downloads.back().second, kPrefix + L"50%");
  EXPECT_DOUBLE_EQ(f.display.downloads.back().first, 50);
}

TEST(ReportSinkTest, ReportsAreDroppedOnceTheWindowIsGone) {
  SinkFixture f;
  f.sink.ShowProgressPercent(96);
  f.sink.ShowFinishPage();
  f.window.InvalidateWeakPtrs();  // the window is gone
  f.sink.MarkInstallFinished();
  f.RunPosted();
  EXPECT_TRUE(f.display.percents.empty());
  EXPECT_EQ(f.display.finish + f.display.finished, 0);
}

}  // namespace
