// The differential upgrade benchmark's client side (scripts/bench_delta.sh),
// not a test: version 1 installed from a package file, then the upgrade to
// the package the loopback server serves, through the install job over the
// real client with the production limits, timed from its start to
// "succeed". MODE "delta": the manifest names the entries file; "full":
// it does not (the whole package comes). Prints one line:
//   seconds=S wire=B package=P outcome=O way=differential|full
// where B counts every body byte of the upgrade: the manifest, its
// signature, the entries file (delta) and the package's bytes served.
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
#include "sys/support_log.h"
#include "sys/text.h"
#include "tests/install/job_tool.h"
#include "tests/net/loopback_servers.h"

int main(int argc, char** argv) {
  const LoopbackServers* servers = FindLoopbackServers();
  const char* key = std::getenv("INSTALLER_LOOPBACK_PACKAGE_PUBLIC_KEY");
  if (argc != 6 || !servers || !key || !ParsePackagePublicKey(key)) {
    std::fprintf(stderr, "usage (under run_with_servers.py): bench_delta V1_PACKAGE SERVED_PACKAGE "
                         "WORK_DIR delta|full RATE\n");
    return 2;
  }
  const std::wstring v1 = Utf8ToWide(argv[1]);
  const long long package_size = QueryFileSize(Utf8ToWide(argv[2]));
  const std::wstring work = Utf8ToWide(argv[3]);
  const bool delta = std::string(argv[4]) == "delta";
  StatEndpoint endpoint{"127.0.0.1:" + std::to_string(servers->httpsPort), servers->Settings()};
  StatSender sender(endpoint);
  HttpSettings settings;
  settings.caBundle = servers->Settings().caBundle;
  ScopedHttpSettingsOverride http(settings);
  const InstallContext context = ToolContext(work + L"TazelTool/");
  EndpointStatReporter stats(sender);
  QuietSink sink;

  // Version 1, from its file, not timed.
  {
    FilePackageFetcher file(v1);
    InstallJobServices services = FilesOnlyServices(file, stats, work + L"v1-copy.zip");
    if (RunInstallJob(context, sink, services) != InstallOutcome::kSucceeded) {
      std::fprintf(stderr, "version 1 did not install\n");
      return 1;
    }
  }

  ServerGet(*servers, std::string("/_control?reset=1&release=2.0&entries=") + (delta ? "1" : "0") +
                          "&rate=" + argv[5]);
  auto partial = std::make_shared<PartialPackage>(work, L"TazelTool");
  if (!partial->Prepare()) return 2;
  const std::wstring logPath = work + L"upgrade.log";
  SupportLogRef log = SupportLog::Open(logPath);
  HttpPackageFetcher fetcher(servers->Https("/dl/tazel/package.zip"), partial, nullptr, log);
  InstallJobServices services = FilesOnlyServices(fetcher, stats, partial->packagePath());
  services.packageKey = ParsePackagePublicKey(key);
  services.releaseFloor.clear();
  services.log = log;
  const auto started = std::chrono::steady_clock::now();
  const InstallOutcome outcome = RunInstallJob(context, sink, services);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  log = nullptr;
  services.log = nullptr;
  const std::string counts = ServerGet(*servers, "/_stats");
  const std::string manifest = ServerGet(*servers, "/dl/tazel/package.zip.release");
  const std::string entries = delta ? ServerGet(*servers, "/dl/tazel/package.zip.entries") : "";
  const long long wire = JsonNumber(counts, "package_bytes") +
                         static_cast<long long>(manifest.size() + 64 + entries.size());
  std::string text;
  if (ScopedFile file = OpenFile(logPath, "rb")) {
    char block[65536];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, file.get())) > 0;) text.append(block, got);
  }
  std::printf("seconds=%.3f wire=%lld package=%lld outcome=%s way=%s\n", seconds, wire, package_size,
              OutcomeName(outcome),
              text.find("upgrade: differential") != std::string::npos ? "differential" : "full");
  std::fflush(stdout);
  sender.Shutdown(std::chrono::seconds(3));
  return outcome == InstallOutcome::kSucceeded ? 0 : 1;
}
