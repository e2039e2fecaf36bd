#include "install/job_register.h"

#include "install/install_report.h"
#include "install/registration/folder_safety.h"
#include "install/transaction/commit.h"
#include "product/profile.h"
#include "sys/files.h"
#include "sys/path.h"
#include "sys/text.h"

namespace {

// Starts the installed product as the desktop user, unless the run was
// told not to (an unattended one without --launch).
void LaunchProduct(const JobRun& run) {
  const InstallContext& context = run.context;
  const std::wstring program = context.installDir + MainExecutableName(context.osBits).wide;
  if (!run.services.launchProduct) {
    run.Log("launch " + WideToUtf8(program) + ": not asked for");
    return;
  }
  const bool started = run.services.steps.launch(program, context.installDir);
  run.Log("launch " + WideToUtf8(program) + (started ? ": started" : ": not started"));
}

// `path` (with or without its trailing separator) as the system resolves
// it and compares names, ending in one separator.
std::wstring ComparableFolder(std::wstring path) {
  path = FoldNameCase(ResolveExistingPart(WithoutTrailingSeparators(std::move(path))));
  if (path.empty()) path = kPathSeparator;
  return WithTrailingSeparator(std::move(path));
}

// True when one folder is the other or lies inside it: a copy there shares
// names with the new one, and removing it by its record could take the
// new installation's files.
bool FoldersOverlap(const std::wstring& a, const std::wstring& b) {
  const std::wstring x = ComparableFolder(a);
  const std::wstring y = ComparableFolder(b);
  return x.compare(0, y.size(), y) == 0 || y.compare(0, x.size(), x) == 0;
}

// The new installation is committed and registered: an earlier copy in
// another folder goes by its record.
void RemoveEarlierCopy(const JobRun& run) {
  const InstallJobServices& services = run.services;
  const std::wstring& earlier = services.previousInstallDir;
  const std::wstring& installDir = run.context.installDir;
  if (earlier.empty() || !services.steps.removeInstallation) return;
  if (FoldersOverlap(earlier, installDir)) {
    if (!SamePath(earlier, installDir)) {
      run.Log("move: the earlier installation in " + WideToUtf8(earlier) +
              " shares its folder with the new one; left in place");
    }
    return;
  }
  const RemovalResult removed = services.steps.removeInstallation(earlier);
  std::string line = "move: the earlier installation in " + WideToUtf8(earlier) +
                     (removed.hadRecord ? " removed by its record" : " removed (no record)");
  if (!removed.kept.empty())
    line += FormatText(", %d listed files kept", static_cast<int>(removed.kept.size()));
  for (const std::wstring& kept : removed.kept) line += " " + WideToUtf8(kept);
  if (!removed.foldersLeft.empty()) {
    line += FormatText(", %d folders left", static_cast<int>(removed.foldersLeft.size()));
  }
  line += removed.folderRemoved ? ", its folder gone" : ", its folder stays";
  run.Log(line);
}

}  // namespace

InstallOutcome RegisterAndLaunch(JobRun& run, Staged& staged) {
  const InstallContext& context = run.context;
  const InstallSteps& steps = run.services.steps;
  steps.writeUninstallEntry(context, staged.extracted.uncompressedBytes);
  steps.writeInstallRecord(context);
  run.Log("registration: uninstall entry and install record written");
  run.sink.ShowProgress(kRegisteredProgress);
  steps.createShortcuts(context);
  steps.runPostInstallActions(context);
  run.Log("shortcuts and post-install actions done");
  run.sink.ShowProgress(kLaunchProgress);
  const bool quit = run.Cancelled();
  if (!quit) {
    LaunchProduct(run);
    run.sink.ShowFinishPage();
  }
  run.services.stats->Send(context, "succeed");
  if (!quit) run.sink.MarkInstallFinished();
  // The previous version's files go last, out of the way of the result.
  FinishCommit(staged.staging->root(), context.installDir, DirectoryPart(run.services.packagePath));
  staged.staging->Abandon();  // finished: nothing of it is left to remove
  RemoveEarlierCopy(run);
  run.Log(quit ? "result: installed; the quit started nothing" : "result: installed");
  return InstallOutcome::kSucceeded;
}

InstallOutcome LaunchCurrent(JobRun& run) {
  if (run.Cancelled()) return InstallOutcome::kCancelled;
  run.sink.ShowProgress(kLaunchProgress);
  LaunchProduct(run);
  run.sink.ShowFinishPage();
  run.services.stats->Send(run.context, "succeed");
  run.sink.MarkInstallFinished();
  return InstallOutcome::kAlreadyCurrent;
}
