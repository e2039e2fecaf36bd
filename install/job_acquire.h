// The install job's acquire phase: the new version's items, one of three
// ways.
//  - Changes only: with a manifest that names an entries file and a record
//    of installed files in the install folder, the differential upgrade
//    (package_entries.h) stages the unchanged installed files and fetches
//    the ranges of the changed items; the staging folder then holds the
//    whole version, and no package file is there.
//  - The whole package, downloaded with the fallback over resolvers
//    (job_fallback.h); what a broken attempt received is the fetcher's to
//    resume (its partial file, and the download cache of online_job.h).
//  - Streamed: where the fetcher lets a reader follow its partial file,
//    the staging folder is made before the download and the items are
//    extracted into it while the package arrives (package_stream.h); when
//    it is complete the stream's last items and the directory check
//    follow. An archive the stream cannot follow is left to the stage
//    phase, as is everything when no staging folder can be made yet.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "install/archive/extract_package.h"
#include "install/job_plan.h"
#include "install/job_run.h"
#include "install/package/package_folder.h"
#include "install/package/package_stream.h"
#include "install/transaction/staging_area.h"

struct Acquired {
  // The stream, when it extracted everything: kept until the commit, so
  // that its last flush runs beside the checks.
  std::unique_ptr<PackageStream> stream;
  // Set with `extracted` when the items are staged already (changes only,
  // or streamed).
  std::unique_ptr<StagingArea> staging;
  std::optional<ExtractResult> extracted;
  // Set: the package was downloaded, and from here on it is one file
  // nobody else can write, rename or replace until it is removed: what is
  // hashed is what is extracted.
  std::unique_ptr<PackageHold> package;
  // The SHA-512 of exactly the bytes the stream extracted (when it did).
  std::string digest;
  // Set: the job ends here (cancelled, no usable package).
  std::optional<JobStop> stop;
};

Acquired Acquire(JobRun& run, const Plan& plan);
