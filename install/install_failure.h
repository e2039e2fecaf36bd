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
  // The package arrived but cannot be installed: too small, or no archive.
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

struct InstallFailure {
  InstallFailureReason reason = InstallFailureReason::kPackageUnreachable;
  // The file or folder that could not be written; empty for other reasons.
  std::wstring item;
  // For a full disk: the room the package needs and what the volume had.
  std::uint64_t neededBytes = 0;
  std::uint64_t availableBytes = 0;
  // For a newer installed version: that version.
  std::string version;
};

// A short stable name for logs: "package-unreachable", "package-unusable",
// "write-failed", "proxy-auth-required", "disk-full", "newer-installed".
const char* InstallFailureName(InstallFailureReason reason);
