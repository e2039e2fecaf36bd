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
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "install/install_failure.h"
#include "install/install_steps.h"
#include "install/package/package_entries.h"
#include "install/package/package_signature.h"
#include "install/package/release_manifest.h"
#include "install/transaction/commit.h"
#include "net/download_progress.h"
#include "product/install_context.h"
#include "product/profile.h"
#include "sys/cancel_flag.h"
#include "sys/os.h"
#include "sys/support_log.h"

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
  // The download's report, from inside the transfer like ShowProgress:
  // its value on the scale (negative while there is none to show, see
  // DownloadProgressValue) with the counts behind it (bytes expected, 0
  // while unknown; bytes received; the transfer's average speed in bytes
  // per second, 0 while unknown). A sink that shows only the scale keeps
  // this default.
  virtual void ShowDownloadProgress(double value, std::int64_t /*total*/,
                                    std::int64_t /*received*/, double /*speed*/) {
    if (value >= 0) ShowProgress(value);
  }
  // A download attempt ended without the package and the job tries again
  // (another resolver); the next attempt's reports follow. A sink that
  // shows no download line keeps this default.
  virtual void ShowDownloadRetry() {}
  // True: the download that follows brings only the package's items that
  // changed (an upgrade from the installed version), and its reports count
  // those bytes alone; false: that was given up and the whole package
  // follows. A sink whose download line says nothing of it keeps this
  // default.
  virtual void ShowChangesOnlyDownload(bool /*changesOnly*/) {}
  virtual void ShowFinishPage() = 0;
  virtual void MarkInstallFinished() = 0;
  // The installation failed, for `failure`'s reason; the window shows it
  // and offers a retry. Sent once, after the "error" event was queued.
  virtual void ShowInstallFailed(const InstallFailure& failure) = 0;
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

// The counts of a transfer as it runs (net/download_progress.h), so a
// fetcher over the HTTP client hands them on as they are.
using FetchProgress = DownloadProgress;

// How one fetch attempt ended, as far as the job's decisions go.
enum class FetchResult {
  kFetched,      // the transfer completed; the job judges the file
  kUnreachable,  // the transfer failed (network, server, status)
  kProxyRefused,  // a proxy demanded credentials we could not give (407)
  kWriteFailed,  // the package file could not be written
  kCancelled,    // the job was cancelled during the transfer
  // Only beside a package file on disk: the package is there and the file
  // that must lie beside it is not (no route could change that).
  kAbsent,
};

// Fetches the package. After a call the target exists only when that
// attempt fetched it completely; what a broken attempt received may be
// kept elsewhere by the fetcher for the next attempt to resume.
class PackageFetcher {
 public:
  virtual ~PackageFetcher() = default;
  // `resolver` empty: the system's resolver; otherwise one DNS server
  // address for this attempt. `progress` gets the transfer's counts.
  // A fetcher with a partialFile() tells `written` (may be empty) of every
  // piece once it is in that file (DownloadWritten); others ignore it.
  virtual FetchResult Fetch(const std::string& resolver, const std::wstring& target,
                            const FetchProgress& progress, const DownloadWritten& written) = 0;
  // The file the bytes of every attempt collect in until the package is
  // complete (then it becomes the target), kept between attempts; a reader
  // may follow it while Fetch runs. Empty: the fetcher has none, and the
  // package can only be read once Fetch has brought it whole.
  virtual std::wstring partialFile() const { return {}; }
  // Fetches a small file published beside the package (the package URL
  // plus `suffix`: the release manifest and its signature) the same way,
  // into `bytes`: kFetched with the whole body, or why not (an error
  // status, or a body beyond kReleaseManifestLimit, counts as unreachable).
  virtual FetchResult FetchBeside(const std::string& suffix, const std::string& resolver,
                                  std::string& bytes) = 0;
  // The package's entries file (package_entries.h), fetched as FetchBeside
  // fetches (a body beyond kPackageEntriesLimit counts as unreachable).
  // A fetcher that cannot bring one keeps this default: an upgrade then
  // downloads the whole package.
  virtual FetchResult FetchEntries(const std::string& /*resolver*/, std::string& /*bytes*/) {
    return FetchResult::kAbsent;
  }
  // Byte ranges `spans` of the package (a body of `total` bytes), their
  // bytes one after the other into `target`; `progress` gets the counts
  // of all spans together. A fetcher without ranges keeps this default.
  virtual SpanFetch FetchSpans(const std::vector<ByteSpan>& /*spans*/, std::uint64_t /*total*/,
                               const std::string& /*resolver*/, const std::wstring& /*target*/,
                               const FetchProgress& /*progress*/) {
    SpanFetch none;
    none.why = "the fetcher fetches no ranges";
    none.refused = true;
    return none;
  }
  // The job's fallback resolvers in the order its attempts use them, told
  // before the first attempt: a fetcher may ask the ones after an
  // attempt's resolver too, as long as each attempt stays one attempt.
  virtual void SetFallbackResolvers(const std::vector<std::string>& /*resolvers*/) {}
};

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
  kNoPackage,
  kPackageNotInstalled,
  kCancelled,
};

// Runs the whole installation:
//  -. first, staging folders of earlier runs for the same install folder
//     are settled (commit.h: RecoverEarlierRuns), so it holds one version.
//  0. no package path (no private folder): "error", ShowInstallFailed, end.
//  0a. with services.packageKey: the release manifest and then its
//     signature, each fetched as the package is (a plain attempt, then
//     each resolver, until one brings it). Neither brought: "error",
//     ShowInstallFailed (package unreachable, or what the download would
//     say: a proxy wanting credentials, a file not writable; package
//     unusable, rejection manifest or signature missing, when a file on
//     disk lacks it: kAbsent), end. They must verify and be in scope
//     (release_manifest.h: services.productId, services.platform,
//     services.utcNow); otherwise "error", ShowInstallFailed (package
//     unusable with the rejection), end; nothing fetched or changed. Then
//     the installed version (steps.installedVersion) decides:
//     - the same, with every recorded file whole (steps.installedFilesIntact):
//       nothing is fetched or changed; launch, finish page, "succeed",
//       MarkInstallFinished (kAlreadyCurrent);
//     - newer than the release, without services.allowDowngrade: "error",
//       ShowInstallFailed (newer installed, naming it), end (kNewerInstalled);
//     - a release older than services.releaseFloor, without
//       services.allowDowngrade: "error", ShowInstallFailed (package
//       unusable, rejection below floor), end (kNoPackage); so neither a
//       fresh install nor "already current" takes an old release;
//     - otherwise (none, older, same but damaged): the install below,
//       registered with the release's version.
//  0b. with a manifest that names an entries file and a record of installed
//     files in the install folder: the differential upgrade
//     (package_entries.h) stages the new version from the installed files
//     that are unchanged and the ranges of the items that changed
//     (ShowChangesOnlyDownload, then the download's reports over the bytes
//     fetched); steps 1 to 2 are skipped and the commit below follows as
//     for a full package. When it gives up (the support log says why) the
//     package is downloaded whole as below; either way the log says which
//     way the upgrade went and how many bytes it saved.
//  1. download: a plain attempt, good when the file has at least 512
//     bytes; otherwise each resolver of services.resolvers in order, an attempt
//     being good only with more than 512 bytes; then the final test (at
//     least 512 bytes). Failing it: "error", ShowInstallFailed (package
//     unreachable, unusable, or not writable; a proxy wanting credentials
//     when that was the only thing any attempt met), end. An attempt that
//     could not write the file ends the download: other resolvers cannot
//     help.
//     With a fetcher that has a partialFile(), the staging folder of step
//     2 is made before the download and the items are extracted into it
//     while the package arrives (package_stream.h; the progress stays the
//     download's); when it is complete the stream's last items and the
//     directory check follow (50, then 94). An archive the stream cannot
//     follow is extracted from the complete file as in step 2; a staging
//     folder that cannot be made yet leaves it all to step 2.
//  1a. with a release manifest: the package file must have its size and
//     SHA-512 (for a streamed package: the digest of exactly the bytes the
//     stream extracted). Otherwise the package is deleted, "error",
//     ShowInstallFailed (package unusable, rejection wrong package), end;
//     nothing is extracted from the file, and nothing streamed is
//     committed.
//  2. extraction into a staging folder beside installDir (staging_area.h;
//     progress 50..94), then the package file is deleted. Too little room
//     on the volume, before anything is written or when it fills up (disk
//     full, with the room needed and free); an archive that cannot be
//     opened or an item with bad data (package unusable); a file item not
//     written (write failed, naming it); a staged file not of its declared
//     size (write failed): "error", ShowInstallFailed, end. The install
//     folder is untouched (not even made) and nothing is registered.
//  2a. commit (commit.h): the staged files replace the installed ones,
//     files of the previous version the package lacks go, the record of
//     installed files is replaced. A step that fails undoes the commit, so
//     the previous version is there byte for byte: "error",
//     ShowInstallFailed (write failed naming the path, or disk full), end.
//  3. uninstall entry, install record, 96, shortcuts, post-install
//     actions, 97, launch as the desktop user, finish page, "succeed",
//     MarkInstallFinished; then the previous version's files are deleted
//     and the staging folder goes.
//  3a. services.previousInstallDir set, and neither that folder nor the
//     install folder inside the other: the earlier copy is removed by its
//     record (steps.removeInstallation); the uninstall entry, main.ini and
//     shortcuts already name the new folder. What cannot be removed stays
//     and is logged; the new installation is not affected either way.
// Cancelled (services.cancel) before the commit (manifest, download,
// extraction): the transfer or extraction stops, the package and the
// staging folder are deleted; nothing is registered, nothing is created
// where the install folder will be, no event is sent.
// Cancelled once the commit has begun: the commit, the registration,
// shortcuts and post-install actions finish and "succeed" is sent, so the
// product is whole and can be uninstalled; no launch, no page.
InstallOutcome RunInstallJob(InstallContext context, InstallReportSink& sink,
                             InstallJobServices& services);
