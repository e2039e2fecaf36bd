#include "install/install_failure.h"

#include "sys/text.h"

const char* InstallFailureName(InstallFailureReason reason) {
  switch (reason) {
    case InstallFailureReason::kPackageUnreachable:
      return "package-unreachable";
    case InstallFailureReason::kPackageUnusable:
      return "package-unusable";
    case InstallFailureReason::kWriteFailed:
      return "write-failed";
    case InstallFailureReason::kProxyAuthRequired:
      return "proxy-auth-required";
    case InstallFailureReason::kDiskFull:
      return "disk-full";
    case InstallFailureReason::kNewerInstalled:
      return "newer-installed";
  }
  // Reached only by a value that matches no enumerator, such as a cast 6.
  return "unknown";
}

const char* PackageRejectionName(PackageRejection rejection) {
  switch (rejection) {
    case PackageRejection::kNone: return "none";
    case PackageRejection::kManifestMissing: return "manifest missing";
    case PackageRejection::kSignatureMissing: return "signature missing";
    case PackageRejection::kMalformedSignature: return "malformed signature";
    case PackageRejection::kBadSignature: return "bad signature";
    case PackageRejection::kMalformedManifest: return "malformed manifest";
    case PackageRejection::kOtherProduct: return "other product";
    case PackageRejection::kNoPlatform: return "no platform";
    case PackageRejection::kOtherPlatform: return "other platform";
    case PackageRejection::kStale: return "stale";
    case PackageRejection::kBelowFloor: return "below floor";
    case PackageRejection::kWrongPackage: return "wrong package";
  }
  return "unknown";
}

namespace {

std::string RejectionCause(const InstallFailure& failure, const std::string& platform) {
  switch (failure.rejection) {
    case PackageRejection::kNone:
      break;
    case PackageRejection::kManifestMissing:
      return "its release manifest (the .release file) is not beside it";
    case PackageRejection::kSignatureMissing:
      return "the signature of its release manifest (the .release.sig file) is not beside it";
    case PackageRejection::kMalformedSignature:
      return "the signature of its release manifest is not 64 bytes long";
    case PackageRejection::kBadSignature:
      return "its release manifest is not signed with the publisher's key, or was changed after "
             "signing";
    case PackageRejection::kMalformedManifest:
      return "its release manifest is signed but not written in the manifest's form";
    case PackageRejection::kOtherProduct:
      return "its release manifest is another product's";
    case PackageRejection::kNoPlatform:
      return "its release manifest does not say which platform it is for";
    case PackageRejection::kOtherPlatform:
      return "its release manifest is for " + failure.detail + ", not " + platform;
    case PackageRejection::kStale:
      return "its release manifest expired at " + failure.detail +
             ", so it may be an old copy replayed";
    case PackageRejection::kBelowFloor:
      return "its release " + failure.detail + " is older than this installer's own version " +
             failure.version + " (--allow-downgrade installs it anyway)";
    case PackageRejection::kWrongPackage:
      return "its size or SHA-512 is not the one its release manifest names";
  }
  return "what arrived is too small or not a readable archive";
}

}  // namespace

std::string InstallFailureCause(const InstallFailure& failure, const std::string& platform) {
  switch (failure.reason) {
    case InstallFailureReason::kPackageUnreachable:
      return "no attempt got it over the network (no connection, a broken transfer or an error "
             "answer from the server)";
    case InstallFailureReason::kPackageUnusable:
      return RejectionCause(failure, platform);
    case InstallFailureReason::kWriteFailed:
      return WideToUtf8(failure.item) + " could not be written (check the disk space and the "
             "permissions)";
    case InstallFailureReason::kProxyAuthRequired:
      return "the proxy server asks for credentials that the installer was not given";
    case InstallFailureReason::kDiskFull:
      return FormatText("the install folder's volume has %llu bytes free and %llu are needed",
                        static_cast<unsigned long long>(failure.availableBytes),
                        static_cast<unsigned long long>(failure.neededBytes));
    case InstallFailureReason::kNewerInstalled:
      return "version " + failure.version + " is installed, newer than this release";
  }
  return "unknown";
}
