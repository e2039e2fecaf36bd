// The install job: one installation from the package to the launch, in
// phases (job_*.h), reported back to the window through the sink.
//
// Thread: runs from start to end on the worker thread (kMiscThreadId) and
// blocks it; it never touches a window. Ownership: the job works on its own
// copy of the InstallContext; the services and the sink must outlive it.
// Failure: no exception leaves the job; every outcome reaches the sink and
// the statistics endpoint as told below.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "install/install_report.h"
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

// Runs one installation, in phases; each hands its result to the next or
// ends the job. A failure ends it with "error", then ShowInstallFailed for
// the reason in brackets; nothing is registered, and the installed version
// stays as it was (an undo that cannot finish yet is the next run's
// recover).
//  recover   Earlier runs' staging folders for the install folder are
//            settled (commit.h: RecoverEarlierRuns), so it holds one
//            version [write failed: one that cannot be undone yet]. No
//            package path, so no private folder [write failed].
//  plan      With services.packageKey: the release manifest, then its
//            signature, fetched the way acquire's fallback fetches
//            [unreachable, proxy, write failed; beside a package file on
//            disk: unusable, manifest or signature missing], must verify
//            for services.productId, platform and utcNow (release_manifest.h)
//            [unusable, the check's rejection]. Then against
//            steps.installedVersion: current, the same version with every
//            recorded file whole (steps.installedFilesIntact): nothing is
//            fetched or changed; 97, launch, finish page, "succeed",
//            MarkInstallFinished (kAlreadyCurrent). Refused without
//            services.allowDowngrade: a newer version installed [newer
//            installed, naming it] or a release older than
//            services.releaseFloor [unusable, below floor]. Otherwise an
//            install, upgrade, repair or downgrade, registered with the
//            release's version. Without a key: an install, version unknown.
//  acquire   Changes only: with a manifest naming an entries file and a
//            record of installed files, the unchanged installed files and
//            the ranges of the changed items are staged (package_entries.h;
//            ShowChangesOnlyDownload, then the download's reports over the
//            bytes fetched), and verify and the extraction are skipped;
//            given up, the whole package follows. Fallback: a plain
//            attempt, good from 512 bytes, then each of services.resolvers,
//            good above 512; at least 512 at the end [unreachable,
//            unusable, write failed (which ends the attempts), proxy when
//            that was all any attempt met]. Stream: with a fetcher's
//            partialFile(), the items are extracted into the staging
//            folder while the package arrives (package_stream.h), then the
//            last items and the directory check (50, 94); what the stream
//            cannot follow, or no staging folder yet, is left to stage.
//            What a broken attempt received is the fetcher's to resume
//            (online_job.h: the partial file and its cache).
//  verify    With a manifest: the package file's size and SHA-512 (when
//            streamed, of exactly the bytes extracted) [unusable, wrong
//            package; the package is deleted and nothing of it committed].
//  stage     The package's items into a staging folder beside installDir
//            (staging_area.h; 50..94), then the package file goes [disk
//            full, with the room needed and free; unusable: no archive or
//            an item's data bad; write failed, naming an item not written
//            or staged at another size than declared]; the install folder
//            is not even made.
//  commit    The staged files replace the installed ones, the previous
//            version's files the package lacks go and the record of
//            installed files is replaced (commit.h). A failed step undoes
//            it all, the previous version there byte for byte [write
//            failed naming the path, disk full].
//  register  Uninstall entry, install record, 96, shortcuts, post-install
//  + launch  actions, 97, launch as the desktop user, finish page,
//            "succeed", MarkInstallFinished; then the previous version's
//            files and the staging folder go, and an earlier copy in
//            services.previousInstallDir (neither folder inside the other)
//            is removed by its record (steps.removeInstallation); what
//            stays is logged, the new installation stands either way.
// A quit (services.cancel) before the commit stops the transfer or the
// extraction, removes the package and the staging folder and sends no
// event (kCancelled). Once the commit has begun, the commit, registration,
// shortcuts and post-install actions finish and "succeed" is sent, so the
// product is whole and can be uninstalled; nothing is started or shown.
InstallOutcome RunInstallJob(InstallContext context, InstallReportSink& sink,
                             InstallJobServices& services);
