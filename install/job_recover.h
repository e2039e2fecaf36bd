// The install job's first phase: the ground it starts from. What earlier
// runs left is settled, so the install folder holds one whole version, and
// the package has a private folder to go to.
#pragma once

#include <optional>

#include "install/job_run.h"

// Unset: go on. Set: an earlier run's commit cannot be undone yet (the
// folder may hold parts of two versions, and a commit over it would bury
// the old version's backups), or there is no package path (no private
// folder: no current-folder or shared-folder fallback either).
std::optional<JobStop> Recover(JobRun& run);
