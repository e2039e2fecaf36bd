// What one run of the install job is given besides the context and the
// sink, and how it ends: the services its phases (job_*.h) use and the
// outcome they return. Apart from install_job.h so the phases need not
// include the job that runs them.
//
// Thread: the worker thread that runs the job.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "install/install_steps.h"
#include "install/package/package_signature.h"
#include "install/package_fetcher.h"
#include "install/transaction/commit.h"
#include "product/install_context.h"
#include "product/profile.h"
#include "sys/cancel_flag.h"
#include "sys/os.h"
#include "sys/support_log.h"

// Reports one funnel event ("error", "succeed") with parent step "install";
// the program queues it on the statistics sender and does not wait.
class StatReporter {
 public:
  virtual ~StatReporter() = default;
  virtual void Send(const InstallContext& context, const char* event) = 0;
};

// Everything one run of the job uses besides the context and the sink:
// the program's (online_job.h: RunOnlineInstallJob) or a test's.
struct InstallJobServices {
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
  // Set when the user has quit; null: never cancelled. The fetcher is
  // expected to stop its transfer on it too.
  std::shared_ptr<const CancelFlag> cancel;
  // The run's support log (may be null): each step and its result.
  SupportLogRef log;
  // Set: the release manifest is fetched first and must verify with this
  // key (release_manifest.h), and the package must be the one it
  // describes. Unset: no manifest is fetched, and the version is unknown.
  std::optional<PackagePublicKey> packageKey;
  // The product the manifest must name (the profile's product_id).
  std::string productId = kProductId;
  // The platform the manifest must name: this build's.
  std::string platform = QueryPlatformName();
  // The oldest release this installer takes without allowDowngrade: its own
  // version (the profile's product_version), so that a fresh install cannot
  // be handed an old release. Empty: no floor.
  std::string releaseFloor = kProductVersion;
  // The current time in seconds since 1970-01-01 UTC, for the manifest's
  // expiry.
  std::function<std::int64_t()> utcNow = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
  // An older release than the installed version (or than releaseFloor) is
  // installed all the same.
  bool allowDowngrade = false;
  // Whether the product is started at the end; without it the finish page
  // and "succeed" come all the same.
  bool launchProduct = true;
  // The folder (ending in a separator) of an earlier installation of the
  // product (previous_install.h), empty when there is none. When the job
  // installs somewhere else, that copy goes once the new one is in place.
  std::wstring previousInstallDir;
  // Tests only: a fault after a step of the commit (commit.h).
  CommitFaultHook commitFault;
};

// Outcome of a job, for tests and logs; the window learns it from the sink.
enum class InstallOutcome {
  kSucceeded,
  kAlreadyCurrent,  // the release is installed and whole: nothing was fetched or changed
  kNewerInstalled,  // the release is older than the installed version: refused
  kNoPackage,  // no private folder, no manifest of the publisher's, a release below the
               // floor, no usable package, or not the release's
  kPackageNotInstalled,  // an earlier run unsettled, or stage or commit failed
  kCancelled,
};
