// The resolver fallback benchmark's client side (scripts/bench_fallback.sh),
// not a test: installs the package of the host only the loopback name
// server knows, through the install job over the real client, with nine
// fallback resolvers of which
//   silent-first  the first swallows every query, the rest answer
//   dead-first    the first is a port nothing listens on, the rest answer
//   all-silent    every one swallows every query
// for ROUNDS rounds (default 1). Prints one line per run:
//   round=R run=NAME seconds=S outcome=O
// Runs under tests/servers/run_with_servers.py --package-file PACKAGE.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "install/install_job.h"
#include "install/online/online_job.h"
#include "net/http_client.h"
#include "product/profile.h"
#include "stats/stat_event.h"
#include "stats/stat_sender.h"
#include "sys/path.h"
#include "sys/text.h"
#include "tests/install/job_tool.h"
#include "tests/net/loopback_servers.h"
#include "tests/net/silent_name_server.h"

int main(int argc, char** argv) {
  const LoopbackServers* servers = FindLoopbackServers();
  if ((argc != 2 && argc != 3) || !servers) {
    std::fprintf(stderr, "usage (under run_with_servers.py): bench_fallback WORK_DIR [ROUNDS]\n");
    return 2;
  }
  const int rounds = argc == 3 ? std::atoi(argv[2]) : 1;
  const std::wstring work = Utf8ToWide(argv[1]);
  const std::string url = "https://" + servers->testHost + ":" +
                          std::to_string(servers->httpsPort) + "/dl/tazel/package.zip";
  const std::string good = "127.0.0.1:" + std::to_string(servers->dnsPort);
  StatEndpoint endpoint{"127.0.0.1:" + std::to_string(servers->httpsPort), servers->Settings()};
  StatSender sender(endpoint);
  // The production bounds: only the certificate authority is the test's.
  HttpSettings settings;
  settings.caBundle = servers->caBundle;
  ScopedHttpSettingsOverride http(settings);
  std::vector<std::unique_ptr<SilentNameServer>> silent;
  for (int i = 0; i < 9; ++i) silent.push_back(std::make_unique<SilentNameServer>());
  for (int round = 0; round < rounds; ++round) {
    for (const char* run : {"silent-first", "dead-first", "all-silent"}) {
      const std::string name = run;
      std::vector<std::string> resolvers(9, good);
      if (name == "dead-first") resolvers[0] = DeadNameServer();
      for (int i = 0; i < 9; ++i) {
        if (name == "all-silent" || (name == "silent-first" && i == 0)) {
          resolvers[i] = silent[i]->address();
        }
      }
      const InstallContext context = ToolContext(work + Utf8ToWide(name + std::to_string(round)) +
                                                 kPathSeparator + L"TazelTool" + kPathSeparator);
      auto partial = std::make_shared<PartialPackage>(work, L"TazelTool");
      if (!partial->Prepare()) return 2;
      HttpPackageFetcher fetcher(url, partial, nullptr);
      EndpointStatReporter stats(sender);
      InstallJobServices services = FilesOnlyServices(fetcher, stats, partial->packagePath());
      services.resolvers = resolvers;
      QuietSink sink;
      auto started = std::chrono::steady_clock::now();
      InstallOutcome outcome = RunInstallJob(context, sink, services);
      double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      std::printf("round=%d run=%s seconds=%.3f outcome=%s\n", round, run, seconds,
                  OutcomeName(outcome));
      std::fflush(stdout);
    }
  }
  sender.Shutdown(std::chrono::seconds(3));
  return 0;
}
