// The install job's stage phase: the new version's items in a staging
// folder beside the install folder (staging_area.h), checked, with nothing
// in the install folder changed (not even made). A downloaded package not
// extracted while it arrived is extracted into the folder now (progress
// 50..94), and the package file goes whatever that achieved. Then, however
// the items came: a quit, an extraction that failed, or a staged file not
// of the size the archive declared ends the job.
#pragma once

#include <memory>
#include <optional>

#include "install/archive/extract_package.h"
#include "install/job_acquire.h"
#include "install/job_run.h"
#include "install/package/package_stream.h"
#include "install/transaction/staging_area.h"

struct Staged {
  // The stream that extracted the items, if one did: its last flush is
  // waited for before the commit.
  std::unique_ptr<PackageStream> stream;
  std::unique_ptr<StagingArea> staging;
  // What the staging folder's files/ holds, as an extraction says it.
  ExtractResult extracted;
  // Set: the job ends here (cancelled, no staging folder, the items not
  // staged whole).
  std::optional<JobStop> stop;
};

// Takes the stream, the staging folder and the extraction from `acquired`.
Staged Stage(JobRun& run, Acquired& acquired);
