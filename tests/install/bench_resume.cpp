// The resume benchmark's client side (scripts/bench_resume.sh), not a test:
// installs the package the loopback server serves, through the install job
// over the real client, once over a clean link and once over a link that
// breaks after every `cut` bytes, for ROUNDS rounds (default 1) whose order
// alternates, so that a warm-up favours neither. Prints one line per run:
//   round=R run=clean|cut seconds=S bytes_sent=B package=P outcome=O
// Runs under tests/servers/run_with_servers.py --package-file PACKAGE.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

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
  if ((argc != 4 && argc != 5) || !servers) {
    std::fprintf(stderr,
                 "usage (under run_with_servers.py): bench_resume PACKAGE WORK_DIR CUT [ROUNDS]\n");
    return 2;
  }
  const int rounds = argc == 5 ? std::atoi(argv[4]) : 1;
  const long long package_size = QueryFileSize(Utf8ToWide(argv[1]));
  const std::wstring work = Utf8ToWide(argv[2]);
  StatEndpoint endpoint{"127.0.0.1:" + std::to_string(servers->httpsPort), servers->Settings()};
  StatSender sender(endpoint);
  ScopedHttpSettingsOverride http(servers->Settings());
  int status = 0;
  for (int round = 0; round < rounds; ++round) {
    const char* order[] = {"clean", "cut"};
    if (round % 2) std::swap(order[0], order[1]);
    for (const char* run : order) {
      ServerGet(*servers,
                std::string("/_control?reset=1&cut=") + (std::string(run) == "cut" ? argv[3] : "0"));
      const InstallContext context = ToolContext(work + Utf8ToWide(run) + L"/TazelTool/");
      auto partial = std::make_shared<PartialPackage>(work, L"TazelTool");
      if (!partial->Prepare()) return 2;
      HttpPackageFetcher fetcher(servers->Https("/dl/tazel/package.zip"), partial, nullptr);
      EndpointStatReporter stats(sender);
      InstallJobServices services = FilesOnlyServices(fetcher, stats, partial->packagePath());
      services.resolvers.assign(9, "127.0.0.1:" + std::to_string(servers->dnsPort));
      QuietSink sink;
      auto started = std::chrono::steady_clock::now();
      InstallOutcome outcome = RunInstallJob(context, sink, services);
      double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      long long sent = JsonNumber(ServerGet(*servers, "/_stats"), "package_bytes");
      std::printf("round=%d run=%s seconds=%.3f bytes_sent=%lld package=%lld outcome=%s\n", round,
                  run, seconds, sent, package_size, OutcomeName(outcome));
      std::fflush(stdout);
      if (outcome != InstallOutcome::kSucceeded) status = 1;
    }
  }
  sender.Shutdown(std::chrono::seconds(3));
  return status;
}
