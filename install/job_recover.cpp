#include "install/job_recover.h"

#include "install/job_failures.h"
#include "install/transaction/commit.h"
#include "sys/os.h"
#include "sys/path.h"

std::optional<JobStop> Recover(JobRun& run) {
  const std::wstring& installDir = run.context.installDir;
  const std::wstring& package = run.services.packagePath;
  // An earlier run killed in the middle left its staging folder: its
  // commit is finished or undone before anything else.
  const Recovery recovery =
      RecoverEarlierRuns(installDir, package.empty() ? QueryTempDirectory() : DirectoryPart(package));
  for (const std::string& line : recovery.lines) run.Log(line);
  if (recovery.unsettled) {
    run.Log("result: an earlier install could not be undone yet; nothing changed");
    if (run.Cancelled()) return StopCancelled();
    return StopFailed(InstallOutcome::kPackageNotInstalled, WriteFailed(installDir));
  }
  if (package.empty()) {
    run.Log("download: no private folder for the package");
    if (run.Cancelled()) return StopCancelled();
    return StopFailed(InstallOutcome::kNoPackage, WriteFailed(QueryTempDirectory()));
  }
  return std::nullopt;
}
