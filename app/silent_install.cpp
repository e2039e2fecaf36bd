#include "app/silent_install.h"

#include "app/profile.h"
#include "app/standard_error.h"
#include "install/folder_safety.h"
#include "install/install_folder.h"
#include "install/online_job.h"
#include "sys/text.h"
#include "ui/exe_page_services.h"

namespace {

// Nothing to show: the steps and their results go to the support log; the
// failure is kept for the standard error stream.
class SilentReportSink : public InstallReportSink {
 public:
  void ShowProgress(double) override {}
  void ShowFinishPage() override {}
  void MarkInstallFinished() override {}
  void ShowInstallFailed(const InstallFailure& failure) override { failure_ = failure; }

  const InstallFailure& failure() const { return failure_; }

 private:
  InstallFailure failure_;
};

std::string DescribeFailure(const InstallFailure& failure) {
  std::string text = InstallFailureName(failure.reason);
  if (!failure.item.empty()) text += " (" + WideToUtf8(failure.item) + ")";
  return text;
}

}  // namespace

int RunSilentInstall(const CommandLine& command_line, StatSender& stats,
                     const SupportLogRef& log) {
  // The window's own services, so that the identity, the events and the
  // folder rules are the same as with the window.
  ExePageServices services = ExePageServices::Real(nullptr, stats, command_line.installDir, log);
  InstallContext context;
  FillInstallIdentity(services.identity, context);
  context.installDir = InitialInstallDir(services.requestedInstallDir, services.previousInstallDir,
                                         services.identity.localAppData);
  // A named folder is judged before anything happens; the earlier
  // installation's was judged when it was looked up, and the default is the
  // product's own folder.
  if (!services.requestedInstallDir.empty()) {
    FolderRefusal refusal = JudgeInstallFolder(context.installDir);
    if (refusal != FolderRefusal::kNone) {
      std::string text = "installation refused: " + WideToUtf8(context.installDir) +
                         " cannot be the install folder: " + FolderRefusalReason(refusal);
      LogLine(log, text);
      WriteStandardError(text + "\n");
      return kExitBadArguments;
    }
  }
  services.sendStat(context, "inst", "", 0);

  LogLine(log, "silent install into " + WideToUtf8(context.installDir));
  services.sendStat(context, "install", "inst", 0);

  SilentReportSink sink;
  OnlineJobParts parts{&stats, nullptr, nullptr, log,
                       {command_line.packageFile, command_line.allowDowngrade}};
  OnlineInstallServices online(parts);
  InstallOutcome outcome = RunInstallJob(context, sink, online.get());
  switch (outcome) {
    case InstallOutcome::kSucceeded:
      return kExitSucceeded;
    case InstallOutcome::kAlreadyCurrent:
      WriteStandardError("nothing to do: this version is installed in " +
                         WideToUtf8(context.installDir) + " and its files are whole\n");
      return kExitSucceeded;
    case InstallOutcome::kNewerInstalled:
      WriteStandardError("installation refused: version " + sink.failure().version +
                         " is installed in " + WideToUtf8(context.installDir) +
                         ", newer than this package's (--allow-downgrade installs it anyway)\n");
      return kExitNewerInstalled;
    case InstallOutcome::kNoPackage:
      if (!command_line.packageFile.empty()) {
        WriteStandardError("installation failed: the package " + WideToUtf8(command_line.packageFile) +
                           " could not be used: " + DescribeFailure(sink.failure()) + "\n");
        return kExitNoPackage;
      }
      WriteStandardError(FormatText("installation failed: the package could not be downloaded from %s: %s\n",
                                    kPackageUrl, DescribeFailure(sink.failure()).c_str()));
      return kExitNoPackage;
    case InstallOutcome::kPackageNotInstalled:
    case InstallOutcome::kCancelled:
      break;
  }
  if (sink.failure().reason == InstallFailureReason::kDiskFull) {
    WriteStandardError(FormatText("installation failed: too little room for %s: %s (%llu bytes needed, %llu free)\n",
                                  WideToUtf8(context.installDir).c_str(),
                                  DescribeFailure(sink.failure()).c_str(),
                                  static_cast<unsigned long long>(sink.failure().neededBytes),
                                  static_cast<unsigned long long>(sink.failure().availableBytes)));
    return kExitDiskFull;
  }
  WriteStandardError("installation failed: the package could not be installed into " +
                     WideToUtf8(context.installDir) + ": " + DescribeFailure(sink.failure()) + "\n");
  return kExitNotInstalled;
}
