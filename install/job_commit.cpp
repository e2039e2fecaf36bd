#include "install/job_commit.h"

#include "install/files/installed_files.h"
#include "install/job_failures.h"
#include "install/transaction/commit.h"
#include "sys/text.h"

std::optional<JobStop> Commit(JobRun& run, Staged& staged) {
  StagingArea& staging = *staged.staging;
  staged.stream.reset();  // waits for the stream's last flush, if still running
  const std::optional<InstalledFiles> previous = ReadInstalledFiles(run.context.installDir);
  const CommitResult commit =
      CommitStaged(staging, staged.extracted.written, previous, run.services.commitFault);
  if (commit.abandoned) {
    staging.Abandon();
    return StopCancelled();
  }
  for (const std::wstring& line : commit.ignored) {
    run.Log("commit: the record's " + WideToUtf8(line) +
            " does not lead down plain folders of the install folder; ignored");
  }
  if (!commit.committed) {
    run.Log(FormatText("commit: failed after %d steps at ", commit.steps) + WideToUtf8(commit.item) + ": " +
            ItemErrorText(commit.error) +
            (commit.undoUnfinished ? "; the installed version cannot be put back yet, " +
                                         WideToUtf8(staging.root()) + " stays for the next run"
                                   : std::string("; the installed version is back")));
    return StopFailed(InstallOutcome::kPackageNotInstalled,
                      CommitFailure(commit, staged.extracted, staging.root()));
  }
  run.Log(FormatText("commit: %d steps, %d files", commit.steps,
                     static_cast<int>(staged.extracted.written.files.size())));
  return std::nullopt;
}
