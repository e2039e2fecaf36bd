// The streaming benchmark's client side (scripts/bench_stream.sh), not a
// test: installs the package the loopback server serves, through the
// install job over the real client, into a fresh folder, and prints
//   click=S last_byte=S tail=S outcome=O peak_rss_kb=K
// click: from the job's start to "succeed"; last_byte: from the start to
// the progress report that counts the package's last byte; tail: from
// that report to "succeed". Runs under tests/servers/run_with_servers.py
// --package-file PACKAGE.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "install/install_job.h"
#include "install/online/online_job.h"
#include "net/http_client.h"
#include "product/profile.h"
#include "stats/stat_event.h"
#include "stats/stat_sender.h"
#include "sys/files.h"
#include "sys/text.h"
#include "tests/install/job_tool.h"
#include "tests/net/loopback_servers.h"

namespace {

using Clock = std::chrono::steady_clock;

struct TimingSink : InstallReportSink {
  Clock::time_point lastByte{};
  void ShowProgress(double) override {}
  void ShowDownloadProgress(double, std::int64_t total, std::int64_t received, double) override {
    if (total > 0 && received == total && lastByte == Clock::time_point{}) lastByte = Clock::now();
  }
  void ShowFinishPage() override {}
  void MarkInstallFinished() override {}
  void ShowInstallFailed(const InstallFailure&) override {}
};

// "succeed" is when the job queues it.
struct TimingStats : StatReporter {
  Clock::time_point succeeded{};
  void Send(const InstallContext&, const char* event) override {
    if (std::string(event) == "succeed") succeeded = Clock::now();
  }
};

long PeakRssKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.compare(0, 6, "VmHWM:") == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  const LoopbackServers* servers = FindLoopbackServers();
  if (argc != 3 || !servers) {
    std::fprintf(stderr, "usage (under run_with_servers.py): bench_stream PACKAGE WORK_DIR\n");
    return 2;
  }
  const std::wstring work = Utf8ToWide(argv[2]);
  ScopedHttpSettingsOverride http(servers->Settings());
  const InstallContext context = ToolContext(work + L"inst/TazelTool/");
  auto partial = std::make_shared<PartialPackage>(work, L"TazelTool");
  if (!partial->Prepare()) return 2;
  HttpPackageFetcher fetcher(servers->Https("/dl/tazel/package.zip"), partial, nullptr);
  TimingStats stats;
  InstallJobServices services = FilesOnlyServices(fetcher, stats, partial->packagePath());
  // BENCH_LOG names a support log for the run's steps, to see where the
  // time goes.
  if (const char* log = std::getenv("BENCH_LOG")) services.log = SupportLog::Open(Utf8ToWide(log));
  TimingSink sink;
  const Clock::time_point started = Clock::now();
  const InstallOutcome outcome = RunInstallJob(context, sink, services);
  const bool ok = outcome == InstallOutcome::kSucceeded && stats.succeeded != Clock::time_point{} &&
                  sink.lastByte != Clock::time_point{};
  std::printf("click=%.3f last_byte=%.3f tail=%.3f outcome=%s peak_rss_kb=%ld\n",
              ok ? Seconds(stats.succeeded - started) : -1.0,
              ok ? Seconds(sink.lastByte - started) : -1.0,
              ok ? Seconds(stats.succeeded - sink.lastByte) : -1.0, ok ? "succeeded" : "failed",
              PeakRssKb());
  return ok ? 0 : 1;
}
