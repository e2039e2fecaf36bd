/*
 * Turns a failure reason into its fixed log name, a string literal that callers must not free.
 */
#include "install/install_failure.h"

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
