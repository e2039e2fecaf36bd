// Why an installation failed, carried as a value from the step that met the
// failure up to the one place that shows it (the progress page) or logs it.
//
// To add a reason: a new enumerator, its name in InstallFailureName and its
// text where the failure is shown; the switches have no default, so the
// compiler points at every place that must learn it.
#pragma once

#include <cstdint>
#include <string>

enum class InstallFailureReason {
  // No attempt fetched the package: no connection, a broken or stalled
  // transfer, an error status.
  kPackageUnreachable,
  // The package arrived but cannot be installed: too small, or no archive;
  // or it, its release manifest or the manifest's signature arrived but
  // did not verify (`rejection` says which check refused it).
  kPackageUnusable,
  // A file or folder could not be written (disk full, no permission, a
  // locked file); `item` names it.
  kWriteFailed,
  // The way out goes through a proxy that asked for credentials it did not
  // get or accept, and no direct attempt got through either.
  kProxyAuthRequired,
  // The install folder's volume has too little room for the package, or
  // filled up while it was written; the installed version is unchanged.
  kDiskFull,
  // The release offered is older than the installed version, and a
  // downgrade was not asked for; `version` names the installed one.
  kNewerInstalled,
};

// Which check refused a package, its release manifest or the manifest's
// signature that did arrive: the publisher's word is not there, or says
// this is not the package to install here and now.
enum class PackageRejection {
  kNone,                // not a refusal of this kind
  kManifestMissing,     // a package file on disk has no manifest beside it
  kSignatureMissing,    // ... or no signature of its manifest beside it
  kMalformedSignature,  // the signature is not one (its length)
  kBadSignature,        // not the publisher's key's, or the manifest changed since
  kMalformedManifest,   // signed, but not in the manifest's form
  kOtherProduct,        // the manifest is another product's
  kNoPlatform,          // the manifest names no platform
  kOtherPlatform,       // the manifest is for another platform; `detail` names it
  kStale,               // the manifest expired; `detail` is its expires moment
  kBelowFloor,          // the release is older than this installer's own version
                        // (`version`), without --allow-downgrade; `detail` is
                        // the release's version
  kWrongPackage,        // the package's size or SHA-512 is not the manifest's
};

struct InstallFailure {
  InstallFailureReason reason = InstallFailureReason::kPackageUnreachable;
  // The file or folder that could not be written; empty for other reasons.
  std::wstring item;
  // For a full disk: the room the package needs and what the volume had.
  std::uint64_t neededBytes = 0;
  std::uint64_t availableBytes = 0;
  // For a newer installed version: that version; for kBelowFloor: the
  // installer's own.
  std::string version;
  // For kPackageUnusable: the check that refused the package, if any.
  PackageRejection rejection = PackageRejection::kNone;
  // What the refused manifest said, as the rejection names it.
  std::string detail;
};

// A short stable name for logs: "package-unreachable", "package-unusable",
// "write-failed", "proxy-auth-required", "disk-full", "newer-installed".
const char* InstallFailureName(InstallFailureReason reason);

// A short stable name of a rejection for logs: "none", "manifest missing",
// "signature missing", "malformed signature", "bad signature", "malformed
// manifest", "other product", "no platform", "other platform", "stale",
// "below floor", "wrong package".
const char* PackageRejectionName(PackageRejection rejection);

// The cause in plain words for a person reading standard error, without
// the stable names: a clause that completes "the package ... could not be
// used because ..." or "... could not be downloaded because ...", e.g.
// "its release manifest is for linux, not windows". `platform` is this
// build's (QueryPlatformName), for kOtherPlatform.
std::string InstallFailureCause(const InstallFailure& failure, const std::string& platform);
