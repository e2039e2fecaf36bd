// How an unattended install ends: the exit code and the one sentence for
// standard error that the job's outcome and failure come to. Stateless;
// any thread.
#pragma once

#include <string>

#include "app/silent_install.h"  // the exit codes
#include "install/install_failure.h"
#include "install/install_job.h"

// Where the run took its package from and put it, for the sentence.
struct SilentEndPlace {
  std::string installDir;   // UTF-8
  std::string packageFile;  // UTF-8; empty: downloaded
  std::string packageUrl;   // the profile's package URL
  std::string platform;     // QueryPlatformName()
};

struct SilentEnd {
  int exitCode = kExitSucceeded;
  // One line for standard error, ending in '\n'; empty: nothing to say.
  std::string message;
};

// The end of a job that ended with `outcome`; `failure` is what the job
// reported (ShowInstallFailed) when it failed. A package or manifest that
// was refused (failure.rejection) is kExitPackageRejected, whatever the
// outcome: nothing the network could change. A cancelled job is
// kExitCancelled.
SilentEnd DescribeSilentEnd(InstallOutcome outcome, const InstallFailure& failure,
                            const SilentEndPlace& place);
