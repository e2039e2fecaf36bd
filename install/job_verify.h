// The install job's verify phase: a downloaded package must be the one the
// release manifest describes, its size and SHA-512; for a streamed package
// the digest of exactly the bytes the stream extracted. A package that is
// not is deleted and never committed (nor opened, when it was not
// streamed). Nothing to verify without a manifest, or when the items came
// as changes only (each checked against the signed entries file).
#pragma once

#include <optional>

#include "install/job_acquire.h"
#include "install/job_plan.h"
#include "install/job_run.h"

// Unset: go on. Set: cancelled, or the package is not the release's.
std::optional<JobStop> Verify(JobRun& run, const Plan& plan, Acquired& acquired);
