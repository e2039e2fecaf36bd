// What the install tools (benchmarks and the cache tool, each one installer
// process over the loopback servers) share: the job's services for files
// only, a sink that shows nothing, and outcome names for their output.
#pragma once

#include <cstdint>
#include <string>

#include "install/install_job.h"

// The real steps with a fixed time of writing, and only the files: nothing
// is registered for the user, no shortcut made, nothing started. No
// fallback resolvers; the caller sets them when it wants some.
inline InstallJobServices FilesOnlyServices(PackageFetcher& fetcher, StatReporter& stats,
                                            const std::wstring& packagePath) {
  InstallJobServices services;
  services.fetcher = &fetcher;
  services.stats = &stats;
  services.steps = InstallSteps::Real([] { return std::string("2024-05-06 07:08:09 012"); });
  services.steps.writeUninstallEntry = [](const InstallContext&, std::uint64_t) {};
  services.steps.createShortcuts = [](const InstallContext&) {};
  services.steps.runPostInstallActions = [](const InstallContext&) {};
  services.steps.launch = [](const std::wstring&, const std::wstring&) { return true; };
  services.packagePath = packagePath;
  services.resolvers.clear();
  return services;
}

// The context of a tool's install into `installDir` (ending in a
// separator): the product's own id, a 64-bit system.
inline InstallContext ToolContext(const std::wstring& installDir) {
  InstallContext context;
  context.installDir = installDir;
  context.osBits = 64;
  context.appId = kProductId;
  return context;
}

// A sink for a run without a window.
struct QuietSink : InstallReportSink {
  void ShowProgress(double) override {}
  void ShowFinishPage() override {}
  void MarkInstallFinished() override {}
  void ShowInstallFailed(const InstallFailure&) override {}
};

inline const char* OutcomeName(InstallOutcome outcome) {
  switch (outcome) {
    case InstallOutcome::kSucceeded: return "succeeded";
    case InstallOutcome::kAlreadyCurrent: return "already-current";
    case InstallOutcome::kNewerInstalled: return "newer-installed";
    case InstallOutcome::kNoPackage: return "no-package";
    case InstallOutcome::kPackageNotInstalled: return "not-installed";
    case InstallOutcome::kCancelled: return "cancelled";
  }
  return "?";
}
