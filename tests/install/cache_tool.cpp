// One installer run as a process of its own, for the download cache tests:
//   cache_tool <work folder> <install folder>
// installs the loopback server's package through the install job over the
// real client, with a partial package kept in the user's download cache
// (as the program does) and no fallback resolvers, nothing registered for
// the user. Exit code: 0 installed, otherwise 10 + the job's outcome.
// Runs with the loopback servers' environment (run_with_servers.py).
#include <cstdio>
#include <string>

#include "install/files/cache_files.h"
#include "install/install_job.h"
#include "install/online/online_job.h"
#include "product/profile.h"
#include "stats/stat_event.h"
#include "stats/stat_sender.h"
#include "sys/text.h"
#include "tests/install/job_tool.h"
#include "tests/net/loopback_servers.h"

int main(int argc, char** argv) {
  const LoopbackServers* servers = FindLoopbackServers();
  if (argc != 3 || !servers) {
    std::fprintf(stderr, "cache_tool: %d arguments, servers %s\n", argc, servers ? "found" : "missing");
    return 2;
  }
  ScopedHttpSettingsOverride http(servers->Settings());
  StatEndpoint endpoint{"127.0.0.1:" + std::to_string(servers->httpsPort), servers->Settings()};
  StatSender sender(endpoint);
  InstallOutcome outcome;
  {
    auto partial = std::make_shared<PartialPackage>(
        Utf8ToWide(argv[1]), L"TazelTool", DownloadCache::Open(DownloadCacheFolder()));
    if (!partial->Prepare()) {
      std::fprintf(stderr, "cache_tool: no package folder under %s\n", argv[1]);
      return 2;
    }
    HttpPackageFetcher fetcher(servers->Https("/dl/tazel/package.zip"), partial, nullptr);
    EndpointStatReporter stats(sender);
    InstallJobServices services = FilesOnlyServices(fetcher, stats, partial->packagePath());
    const InstallContext context = ToolContext(Utf8ToWide(argv[2]));
    QuietSink sink;
    outcome = RunInstallJob(context, sink, services);
  }
  sender.Shutdown(std::chrono::seconds(3));
  return outcome == InstallOutcome::kSucceeded ? 0 : 10 + static_cast<int>(outcome);
}
