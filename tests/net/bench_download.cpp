// Benchmark helper (not a test): downloads one URL with HttpClient::Download
// and prints seconds, bytes and the number of progress callbacks, plus how
// many distinct download percentages (2..50) the install window would show
// and how many UI tasks the installer window's report sink posts for them
// (the bar, its label and the download's line).
//
//   net_bench_download URL TARGET CA_BUNDLE
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <set>

#include "net/http_client.h"
#include "sys/files.h"
#include "sys/text.h"
#include "install/install_job.h"
#include "tests/base/fake_task_runner.h"
#include "ui/window_report_sink.h"

namespace {

struct Counts {
  long callbacks = 0;
  std::set<int> percents;
  long uiTasks = 0;
  // The window's sink, with a UI runner that only counts.
  std::shared_ptr<FakeTaskRunner> ui = [this] {
    auto runner = std::make_shared<FakeTaskRunner>();
    runner->post = [this](tk::Task) { ++uiTasks; };
    return runner;
  }();
  WindowReportSink sink{nullptr, ui};
};

// What the install job does with each callback, counted.
bool Count(Counts* counts, int64_t total, int64_t received, double speed) {
  ++counts->callbacks;
  const double value = DownloadProgressValue(total, received);
  if (value >= 0) counts->percents.insert(static_cast<int>(value));
  counts->sink.ShowDownloadProgress(value, total, received, speed);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s URL TARGET CA_BUNDLE\n", argv[0]);
    return 2;
  }
  curl_global_init(CURL_GLOBAL_ALL);
  HttpSettings settings = DefaultHttpSettings();
  settings.caBundle = argv[3];
  HttpClient client(settings);
  Counts counts;
  std::wstring target = Utf8ToWide(argv[2]);
  auto started = std::chrono::steady_clock::now();
  bool ok = client.Download(argv[1], "", target,
                            [&counts](int64_t total, int64_t received, double speed) {
                              return Count(&counts, total, received, speed);
                            });
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("ok=%d seconds=%.3f bytes=%lld callbacks=%ld percents=%zu ui_tasks=%ld\n",
              ok ? 1 : 0, seconds, static_cast<long long>(QueryFileSize(target)), counts.callbacks,
              counts.percents.size(), counts.uiTasks);
  curl_global_cleanup();
  return ok ? 0 : 1;
}
