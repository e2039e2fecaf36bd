#include "app/silent_install.h"

#include <utility>

#include "app/standard_error.h"
#include "install/folder_safety.h"
#include "install/online_job.h"
#include "install/previous_install.h"
#include "net/install_identity.h"
#include "product/install_folder.h"
#include "product/profile.h"
#include "sys/text.h"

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

bool RefuseNamedFolder(const std::wstring& installDir, const SupportLogRef& log) {
  FolderRefusal refusal = JudgeInstallFolder(installDir);
  if (refusal == FolderRefusal::kNone) return false;
  std::string text = "installation refused: " + WideToUtf8(installDir) +
                     " cannot be the install folder: " + FolderRefusalReason(refusal);
  LogLine(log, text);
  WriteStandardError(text + "\n");
  return true;
}

int RunSilentInstall(const CommandLine& command_line, StatSender& stats, const SupportLogRef& log,
                     std::shared_ptr<const CancelFlag> cancel) {
  // The identity, the events and the folder rule are the window's: the
  // same inputs, the same sender, the same choice of folder.
  const IdentityInputs identity = QueryIdentityInputs();
  const std::wstring& requestedDir = command_line.installDir;
  InstallContext context;
  FillInstallIdentity(identity, context);
  context.installDir = InitialInstallDir(requestedDir, PreviousInstallDir(), identity.localAppData);
  // A named folder is judged before anything happens; the earlier
  // installation's was judged when it was looked up, and the default is the
  // product's own folder.
  if (!requestedDir.empty() && RefuseNamedFolder(context.installDir, log)) return kExitBadArguments;
  stats.Send(context, "inst", "");

  LogLine(log, "silent install into " + WideToUtf8(context.installDir));
  stats.Send(context, "install", "inst");

  SilentReportSink sink;
  OnlineJobInputs inputs{&stats, nullptr, std::move(cancel), log,
                         {command_line.packageFile, command_line.allowDowngrade, command_line.launch}};
  InstallOutcome outcome = RunOnlineInstallJob(context, sink, inputs);
  return ReportUnattendedOutcome(outcome, sink.failure(), context, command_line);
}

int ReportUnattendedOutcome(InstallOutcome outcome, const InstallFailure& failure,
                            const InstallContext& context, const CommandLine& command_line) {
  switch (outcome) {
    case InstallOutcome::kSucceeded:
      return kExitSucceeded;
    case InstallOutcome::kAlreadyCurrent:
      WriteStandardError("nothing to do: this version is installed in " +
                         WideToUtf8(context.installDir) + " and its files are whole\n");
      return kExitSucceeded;
    case InstallOutcome::kNewerInstalled:
      WriteStandardError("installation refused: version " + failure.version +
                         " is installed in " + WideToUtf8(context.installDir) +
                         ", newer than this package's (--allow-downgrade installs it anyway)\n");
      return kExitNewerInstalled;
    case InstallOutcome::kNoPackage:
      if (!command_line.packageFile.empty()) {
        WriteStandardError("installation failed: the package " + WideToUtf8(command_line.packageFile) +
                           " could not be used: " + DescribeFailure(failure) + "\n");
        return kExitNoPackage;
      }
      WriteStandardError(FormatText("installation failed: the package could not be downloaded from %s: %s\n",
                                    kPackageUrl, DescribeFailure(failure).c_str()));
      return kExitNoPackage;
    case InstallOutcome::kCancelled:
      WriteStandardError("installation cancelled before it finished: nothing was changed\n");
      return kExitCancelled;
    case InstallOutcome::kPackageNotInstalled:
      break;
  }
  if (failure.reason == InstallFailureReason::kDiskFull) {
    WriteStandardError(FormatText("installation failed: too little room for %s: %s (%llu bytes needed, %llu free)\n",
                                  WideToUtf8(context.installDir).c_str(),
                                  DescribeFailure(failure).c_str(),
                                  static_cast<unsigned long long>(failure.neededBytes),
                                  static_cast<unsigned long long>(failure.availableBytes)));
    return kExitDiskFull;
  }
  WriteStandardError("installation failed: the package could not be installed into " +
                     WideToUtf8(context.installDir) + ": " + DescribeFailure(failure) + "\n");
  return kExitNotInstalled;
}
