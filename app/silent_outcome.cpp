#include "app/silent_outcome.h"

SilentEnd DescribeSilentEnd(InstallOutcome outcome, const InstallFailure& failure,
                            const SilentEndPlace& place) {
  const std::string cause = InstallFailureCause(failure, place.platform);
  const std::string package = place.packageFile.empty() ? place.packageUrl : place.packageFile;
  switch (outcome) {
    case InstallOutcome::kSucceeded:
      return {kExitSucceeded, ""};
    case InstallOutcome::kAlreadyCurrent:
      return {kExitSucceeded, "nothing to do: this version is installed in " + place.installDir +
                                  " and its files are whole\n"};
    case InstallOutcome::kNewerInstalled:
      return {kExitNewerInstalled,
              "installation refused: version " + failure.version + " is installed in " +
                  place.installDir +
                  ", newer than this package's (--allow-downgrade installs it anyway)\n"};
    case InstallOutcome::kCancelled:
      // A stop from outside (a signal) or the progress window's quit: the
      // staging folder is gone and the earlier version stands.
      return {kExitCancelled, "installation cancelled before it finished: nothing was changed\n"};
    case InstallOutcome::kNoPackage:
    case InstallOutcome::kPackageNotInstalled:
      break;
  }
  // Something arrived and was refused: not the network's doing, and
  // another try will not change it.
  if (failure.rejection != PackageRejection::kNone) {
    return {kExitPackageRejected,
            "installation refused: the package " + package + " was not used because " + cause + "\n"};
  }
  if (outcome == InstallOutcome::kNoPackage) {
    if (!place.packageFile.empty()) {
      return {kExitNoPackage,
              "installation failed: the package " + package + " could not be " +
                  (failure.reason == InstallFailureReason::kPackageUnreachable
                       ? std::string("read")
                       : "used because " + cause) +
                  "\n"};
    }
    return {kExitNoPackage, "installation failed: the package could not be downloaded from " +
                                package + " because " + cause + "\n"};
  }
  if (failure.reason == InstallFailureReason::kDiskFull) {
    return {kExitDiskFull,
            "installation failed: too little room for " + place.installDir + ": " + cause + "\n"};
  }
  return {kExitNotInstalled, "installation failed: the package could not be installed into " +
                                 place.installDir + " because " + cause + "\n"};
}
