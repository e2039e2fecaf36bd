#include "install/job_plan.h"

#include "install/job_failures.h"
#include "install/job_fallback.h"
#include "sys/text.h"

namespace {

// The release manifest, fetched with its signature and checked against
// the scope; unset, with `failure` saying why, when either did not come or
// the manifest is not the publisher's word for this product here and now.
std::optional<ReleaseManifest> FetchRelease(const InstallJobServices& services, bool& cancelled,
                                            InstallFailure& failure) {
  const std::string manifestSuffix = kReleaseManifestSuffix;
  const std::string signatureSuffix = manifestSuffix + kReleaseSignatureSuffix;
  BesideFetch manifest = FetchBeside(*services.fetcher, manifestSuffix, services.resolvers,
                                     services.packagePath, PackageRejection::kManifestMissing, services.log);
  cancelled = manifest.cancelled;
  if (!manifest.bytes || cancelled) {
    failure = manifest.failure;
    return std::nullopt;
  }
  BesideFetch signature =
      FetchBeside(*services.fetcher, signatureSuffix, services.resolvers, services.packagePath,
                  PackageRejection::kSignatureMissing, services.log);
  cancelled = signature.cancelled;
  if (!signature.bytes || cancelled) {
    failure = signature.failure;
    return std::nullopt;
  }
  ReleaseManifest release;
  const ReleaseScope scope{services.productId, services.platform, services.utcNow ? services.utcNow() : 0};
  const ManifestCheck check =
      CheckReleaseManifest(*manifest.bytes, *signature.bytes, *services.packageKey, scope, &release);
  // What the refused manifest said that the refusal names.
  const std::string detail = check == ManifestCheck::kOtherPlatform ? release.platform
                             : check == ManifestCheck::kStale       ? release.expires
                                                                    : std::string();
  LogLine(services.log, std::string("release manifest: ") + ManifestCheckName(check) +
                            (check == ManifestCheck::kValid ? ", version " + release.version
                             : detail.empty()               ? std::string()
                                                            : " (" + detail + ")"));
  if (check == ManifestCheck::kValid) return release;
  failure = Rejected(RejectionOf(check), detail);
  return std::nullopt;
}

}  // namespace

Plan PlanInstall(JobRun& run) {
  const InstallJobServices& services = run.services;
  const InstallSteps& steps = services.steps;
  Plan plan;
  // With a key, the publisher's manifest says which release this is before
  // anything is fetched: an installed release that is current or newer
  // needs no package at all.
  if (!services.packageKey) return plan;
  bool cancelled = false;
  InstallFailure failure;
  plan.release = FetchRelease(services, cancelled, failure);
  if (cancelled || run.Cancelled()) {
    plan.stop = StopCancelled();
    return plan;
  }
  if (!plan.release) {
    run.Log(failure.rejection != PackageRejection::kNone
                ? std::string("result: no release manifest of the publisher's (") +
                      PackageRejectionName(failure.rejection) + "); nothing changed"
                : std::string("result: the release manifest could not be fetched, ") +
                      InstallFailureName(failure.reason) + "; nothing changed");
    plan.stop = StopFailed(InstallOutcome::kNoPackage, failure);
    return plan;
  }
  const ReleaseManifest& release = *plan.release;
  const std::string installed = steps.installedVersion ? steps.installedVersion(run.context) : std::string();
  const bool readable = IsReleaseVersion(installed);
  const int order = readable ? CompareReleaseVersions(release.version, installed)
                             : 1;  // none (or none we can read): install
  run.Log("installed version: " + (installed.empty() ? std::string("none") : installed));
  if (order < 0 && !services.allowDowngrade) {
    run.Log("result: refused: version " + installed + " is installed, newer than " + release.version);
    plan.stop = StopFailed(InstallOutcome::kNewerInstalled, NewerInstalled(installed));
    return plan;
  }
  // A release older than the installer itself is one a mirror kept or
  // replayed: neither a fresh install nor "already current" takes it.
  if (!services.allowDowngrade && IsReleaseVersion(services.releaseFloor) &&
      CompareReleaseVersions(release.version, services.releaseFloor) < 0) {
    run.Log("result: refused: release " + release.version + " is older than this installer's version " +
            services.releaseFloor);
    plan.stop = StopFailed(InstallOutcome::kNoPackage, BelowFloor(release.version, services.releaseFloor));
    return plan;
  }
  if (order == 0 && steps.installedFilesIntact && steps.installedFilesIntact(run.context.installDir)) {
    run.Log("result: version " + installed + " is installed and whole; nothing fetched");
    plan.kind = PlanKind::kCurrent;
    return plan;
  }
  run.Log(std::string(order == 0 ? "repair" : order < 0 ? "downgrade" : "install") + " of version " +
          release.version);
  plan.kind = order == 0  ? PlanKind::kRepair
              : order < 0 ? PlanKind::kDowngrade
              : readable  ? PlanKind::kUpgrade
                          : PlanKind::kInstall;
  run.context.productVersion = release.version;
  return plan;
}
