#include "install/job_stage.h"

#include <cstdint>
#include <string>
#include <utility>

#include "install/install_report.h"
#include "install/job_failures.h"
#include "sys/files.h"
#include "sys/text.h"

namespace {

// The downloaded package's items into the staging folder, unless the
// stream put them there. False when no staging folder could be made.
bool ExtractPackageFile(JobRun& run, Acquired& acquired, Staged& staged) {
  const std::wstring& installDir = run.context.installDir;
  const std::wstring& package = run.services.packagePath;
  bool diskFull = false;
  if (!acquired.staging) acquired.staging = StagingArea::Create(installDir, &diskFull);
  if (!acquired.staging) {
    run.Log("staging: no folder could be made beside the install folder");
    const InstallFailure failure = StagingFailure(diskFull, package, installDir);
    acquired.package->Remove();
    staged.stop = StopFailed(InstallOutcome::kPackageNotInstalled, failure);
    return false;
  }
  run.Log("staging in " + WideToUtf8(acquired.staging->root()));
  const std::wstring files = acquired.staging->filesDir();
  if (!acquired.extracted) {
    acquired.extracted =
        run.services.steps.extract(package, files, [&run](std::int64_t index, std::int64_t count) {
          run.sink.ShowProgress(ExtractionProgressValue(index, count));
          return !run.Cancelled();
        });
  } else if (acquired.extracted->Succeeded() && acquired.extracted->itemCount > 0) {
    run.sink.ShowProgress(
        ExtractionProgressValue(acquired.extracted->itemCount - 1, acquired.extracted->itemCount));
  }
  acquired.package->Remove();  // whatever the extraction achieved
  run.Log(DescribeExtraction(*acquired.extracted));
  return true;
}

// Whether the staging folder holds the whole new version.
std::optional<JobStop> Check(JobRun& run, const Staged& staged) {
  const std::wstring& installDir = run.context.installDir;
  const ExtractResult& extracted = staged.extracted;
  const std::wstring files = staged.staging->filesDir();
  // A quit before the commit changes nothing: the staging folder goes.
  if (extracted.cancelled || run.Cancelled()) {
    run.Log("result: cancelled before the commit; nothing changed");
    return StopCancelled();
  }
  if (!extracted.Succeeded()) {
    // A package that is not an archive, or items that could not be
    // written, leave the installed version as it was.
    run.Log("result: the package could not be installed");
    return StopFailed(InstallOutcome::kPackageNotInstalled, ExtractionFailure(extracted, installDir, files));
  }
  // What the staging folder holds must be what the archive declared.
  for (const InstalledFile& file : extracted.written.files) {
    const std::wstring rel = NativeRelativePath(file.path);
    if (QueryFileSize(files + rel) != static_cast<std::int64_t>(file.size)) {
      run.Log("result: the staged " + WideToUtf8(rel) + " is not the archive's");
      return StopFailed(InstallOutcome::kPackageNotInstalled, WriteFailed(installDir + rel));
    }
  }
  return std::nullopt;
}

}  // namespace

Staged Stage(JobRun& run, Acquired& acquired) {
  Staged staged;
  if (acquired.package && !ExtractPackageFile(run, acquired, staged)) return staged;
  staged.stream = std::move(acquired.stream);
  staged.staging = std::move(acquired.staging);
  staged.extracted = std::move(*acquired.extracted);
  staged.stop = Check(run, staged);
  return staged;
}
