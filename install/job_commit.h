// The install job's commit phase: the staged files replace the installed
// ones, files of the previous version the package lacks go, and the record
// of installed files is replaced (commit.h). A step that fails undoes the
// commit, so the previous version is there byte for byte. From here on a
// quit lets the commit, the registration and the post-install actions
// finish, so the product is whole and can be uninstalled.
#pragma once

#include <optional>

#include "install/job_run.h"
#include "install/job_stage.h"

// Unset: committed. Set: the commit failed and was undone (or, in tests,
// was abandoned where a killed process would have stopped it).
std::optional<JobStop> Commit(JobRun& run, Staged& staged);
