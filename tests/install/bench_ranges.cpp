// The ranges benchmark's client side (scripts/bench_ranges.sh), not a test:
// one install of the package the loopback server serves, through the
// install job over the real client with the production limits, its
// download allowed CONNECTIONS connections at once (1: one connection
// throughout). Prints one line:
//   seconds=S bytes_sent=B requests=N package=P outcome=O
// Runs under tests/servers/run_with_servers.py --package-file PACKAGE.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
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

int main(int argc, char** argv) {
  const LoopbackServers* servers = FindLoopbackServers();
  if (argc != 4 || !servers) {
    std::fprintf(stderr,
                 "usage (under run_with_servers.py): bench_ranges PACKAGE WORK_DIR CONNECTIONS\n");
    return 2;
  }
  const long long package_size = QueryFileSize(Utf8ToWide(argv[1]));
  const std::wstring work = Utf8ToWide(argv[2]);
  StatEndpoint endpoint{"127.0.0.1:" + std::to_string(servers->httpsPort), servers->Settings()};
  StatSender sender(endpoint);
  // The test CA, and otherwise the installer's own limits.
  HttpSettings settings;
  settings.caBundle = servers->Settings().caBundle;
  settings.rangeConnections = std::atoi(argv[3]);
  ScopedHttpSettingsOverride http(settings);
  const InstallContext context = ToolContext(work + L"TazelTool/");
  auto partial = std::make_shared<PartialPackage>(work, L"TazelTool");
  if (!partial->Prepare()) return 2;
  HttpPackageFetcher fetcher(servers->Https("/dl/tazel/package.zip"), partial, nullptr);
  EndpointStatReporter stats(sender);
  InstallJobServices services = FilesOnlyServices(fetcher, stats, partial->packagePath());
  QuietSink sink;
  const auto started = std::chrono::steady_clock::now();
  const InstallOutcome outcome = RunInstallJob(context, sink, services);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const std::string counts = ServerGet(*servers, "/_stats");
  std::printf("seconds=%.3f bytes_sent=%lld requests=%lld package=%lld outcome=%s\n", seconds,
              JsonNumber(counts, "package_bytes"), JsonNumber(counts, "package_requests"),
              package_size, OutcomeName(outcome));
  std::fflush(stdout);
  sender.Shutdown(std::chrono::seconds(3));
  return outcome == InstallOutcome::kSucceeded ? 0 : 1;
}
