// The install job's plan: which release this is and what it is to the
// installation already there, decided before the package is fetched. With
// the publisher's key, the release manifest and its signature are fetched
// (job_fallback.h) and checked for this product, platform and moment
// (release_manifest.h); the installed version then makes it one of the
// kinds below. Without a key no manifest is fetched, and the plan is an
// install of a version nobody names.
#pragma once

#include <optional>

#include "install/job_run.h"
#include "install/package/release_manifest.h"

enum class PlanKind {
  kInstall,    // nothing (readable) installed, or no manifest to compare
  kUpgrade,    // an older version is installed
  kRepair,     // the same version is installed, but not whole
  kDowngrade,  // a newer version is installed, and a downgrade was asked for
  kCurrent,    // the same version is installed and whole: nothing to fetch
};

struct Plan {
  PlanKind kind = PlanKind::kInstall;
  // The publisher's manifest, with a key; the version it names is the one
  // registered (the context's productVersion, set by the plan unless the
  // release is current).
  std::optional<ReleaseManifest> release;
  // Set: the job ends here. No manifest of the publisher's (not fetched,
  // or not verified), or the release refused: a newer version is installed
  // or the release is older than this installer, without a downgrade
  // asked for. The kind means nothing then.
  std::optional<JobStop> stop;
};

Plan PlanInstall(JobRun& run);
