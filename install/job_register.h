// The install job's last phase: the committed product is registered (the
// uninstall entry and the install record, then 96), gets its shortcuts and
// post-install actions, then 97, and is started as the desktop user; the
// finish page and "succeed" follow, MarkInstallFinished last. After that
// the previous version's files and the staging folder go, and an earlier
// copy in another folder (services.previousInstallDir) is removed by its
// record, so no orphan is left without an uninstall entry; what cannot be
// removed stays and is logged, the new installation stands either way.
// A quit by now starts nothing and shows nothing; the rest still runs,
// "succeed" included.
#pragma once

#include "install/job_run.h"
#include "install/job_stage.h"

InstallOutcome RegisterAndLaunch(JobRun& run, Staged& staged);

// The release is installed and whole (the plan's kCurrent): as after an
// install the product is started and the finish page shown, and nothing
// else happens. A quit by now ends the job without either.
InstallOutcome LaunchCurrent(JobRun& run);
