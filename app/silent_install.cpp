#include "app/silent_install.h"

#include <utility>

#include "app/silent_outcome.h"
#include "app/standard_error.h"
#include "install/online/online_job.h"
#include "install/registration/folder_safety.h"
#include "install/registration/previous_install.h"
#include "product/install_folder.h"
#include "product/profile.h"
#include "stats/install_identity.h"
#include "sys/files.h"
#include "sys/os.h"
#include "sys/text.h"

namespace {

// Nothing to show: the steps and their results go to the support log; the
// failure is kept for the standard error stream.
class SilentReportSink : public InstallReportSink {
 public:
  void ShowProgress(double) override {}
  void ShowFinishPage() override {}
  void MarkInstallFinished() override {}
  // Keeps a copy, because it is read after the job has returned; a second failure would replace
  // the first.
  void ShowInstallFailed(const InstallFailure& failure) override { failure_ = failure; }

  const InstallFailure& failure() const { return failure_; }

 private:
  InstallFailure failure_;
};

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
  // A package file that is not there is a word of the command line that
  // names nothing, refused as a folder is: before anything happens.
  if (!command_line.packageFile.empty() && QueryFileSize(command_line.packageFile) < 0) {
    std::string text = "installation refused: the package file " +
                       WideToUtf8(command_line.packageFile) + " does not exist or cannot be read";
    LogLine(log, text);
    WriteStandardError(text + "\n");
    return kExitBadArguments;
  }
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
  const SilentEnd end =
      DescribeSilentEnd(outcome, failure,
                        {WideToUtf8(context.installDir), WideToUtf8(command_line.packageFile),
                         kPackageUrl, QueryPlatformName()});
  if (!end.message.empty()) WriteStandardError(end.message);
  return end.exitCode;
}
