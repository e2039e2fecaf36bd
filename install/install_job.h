// The install job: download with resolver fallback, extraction,
// registration, launch, and the report back to the window.
//
// Thread: runs from start to end on the worker thread (kMiscThreadId) and
// blocks it; it never touches a window. Ownership: the job works on its own
// copy of the InstallContext; the services and the sink must outlive it.
// Failure: no exception leaves the job; every outcome reaches the sink and
// the statistics endpoint as told below.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/install_context.h"
#include "app/profile.h"
#include "install/install_steps.h"

// How the job talks back to the installer window. Every call is made on
// the worker thread; an implementation that acts on a window posts the
// call to the UI thread bound to that window (tk::PostToThread with
// tk::BindWeak), so calls arrive in order and are dropped once the window
// is gone.
class InstallReportSink {
 public:
  virtual ~InstallReportSink() = default;
  // A new value of the progress scale (below); during the download from
  // inside the transfer, so it must return quickly and never block it.
  virtual void ShowProgress(double value) = 0;
  virtual void ShowFinishPage() = 0;
  virtual void MarkInstallFinished() = 0;
  // The installation failed (no package, or the package could not be
  // installed); the window shows it. Sent once, after the "error" event.
  virtual void ShowInstallFailed() = 0;
};

// The progress scale, which the job alone owns (the window only shows the
// values): the download fills 2..50, the extraction 50..94, then 96 once
// the product is registered and 97 before it is started.
//
// The download's value: received / total * 50, at least 2; negative when
// either count is 0 (nothing to show then).
double DownloadProgressValue(std::int64_t total, std::int64_t received);
// The extraction's value for item `index` of `count`: 50 for the first,
// at most 94.
int ExtractionProgressValue(std::int64_t index, std::int64_t count);
constexpr int kRegisteredProgress = 96;
constexpr int kLaunchProgress = 97;

// The counts of a transfer as it runs: bytes expected (0 while unknown),
// bytes received so far, average speed in bytes per second. Called on the
// fetching thread, from inside the transfer; returning false stops it.
// The same type as HttpClient's DownloadProgress, so a fetcher over the
// client hands it on as it is.
using FetchProgress =
    std::function<bool(std::int64_t total, std::int64_t received, double speed)>;

// Fetches the package. After a call the target exists only when that
// attempt fetched it completely (a failed transfer deletes it).
class PackageFetcher {
 public:
  virtual ~PackageFetcher() = default;
  // `resolver` empty: the system's resolver; otherwise one DNS server
  // address for this attempt.
  virtual void Fetch(const std::string& resolver, const std::wstring& target,
                     const FetchProgress& progress) = 0;
};

// Sends one funnel event ("error", "succeed") with parent step "install",
// synchronously; the answer is not used.
class StatReporter {
 public:
  virtual ~StatReporter() = default;
  virtual void Send(const InstallContext& context, const char* event) = 0;
};

struct InstallServices {
  PackageFetcher* fetcher = nullptr;
  StatReporter* stats = nullptr;
  InstallSteps steps;
  // Where the package is downloaded to: in production the package file of
  // the run's PackageFolder (package_folder.h). Empty: no private folder
  // could be made, and the job fails before downloading anything.
  std::wstring packagePath;
  // DNS servers of the fallback attempts, in order (the profile's list in
  // production; tests give loopback ones).
  std::vector<std::string> resolvers{kResolverList.begin(), kResolverList.end()};
};

// Outcome of a job, for tests and logs; the window learns it from the sink.
enum class InstallOutcome { kSucceeded, kNoPackage, kPackageNotInstalled };

// Runs the whole installation:
//  0. no package path (no private folder): "error", ShowInstallFailed, end.
//  1. download: a plain attempt, good when the file has at least 512
//     bytes; otherwise each resolver of services.resolvers in order, an attempt
//     being good only with more than 512 bytes; then the final test (at
//     least 512 bytes). Failing it: "error", ShowInstallFailed, end.
//  2. extraction into installDir (progress 50..94), then the package file
//     is deleted. An archive that cannot be opened, or a file item still
//     not written after the aside retry: "error", ShowInstallFailed, end;
//     nothing is registered or started.
//  3. uninstall entry, install record, 96, shortcuts, post-install
//     actions, 97, launch as the desktop user, finish page, "succeed",
//     MarkInstallFinished.
InstallOutcome RunInstallJob(InstallContext context, InstallReportSink& sink,
                             InstallServices& services);
