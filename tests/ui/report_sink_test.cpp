#include "ui/window_report_sink.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/base/fake_task_runner.h"

namespace {

struct RecordingDisplay : ProgressDisplay {
  std::vector<std::pair<double, std::wstring>> shown;
  int finish = 0, finished = 0, failed = 0;
  void ShowProgress(double v, const std::wstring& t) override { shown.emplace_back(v, t); }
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
  WindowReportSink sink{window.GetWeakPtr(), ui};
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
