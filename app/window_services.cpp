// The installer window's services as the program runs them.
#include "app/window_services.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>

#include "app/threads.h"
#include "install/online/online_job.h"
#include "install/registration/post_install.h"
#include "install/registration/previous_install.h"
#include "stats/install_identity.h"
#include "stats/stat_sender.h"
#include "sys/os.h"
#include "sys/resources.h"
#include "toolkit/base/thread_registry.h"
#include "toolkit/core/platform.h"
#include "ui/install_location.h"

namespace {

// Passes every report on to the window's sink and keeps the failure, for
// the run's end.
class RecordingSink : public InstallReportSink {
 public:
  explicit RecordingSink(std::shared_ptr<InstallReportSink> inner) : inner_(std::move(inner)) {}
  void ShowProgress(double value) override { inner_->ShowProgress(value); }
  void ShowDownloadProgress(double value, std::int64_t total, std::int64_t received,
                            double speed) override {
    inner_->ShowDownloadProgress(value, total, received, speed);
  }
  void ShowFinishPage() override { inner_->ShowFinishPage(); }
  void MarkInstallFinished() override { inner_->MarkInstallFinished(); }
  void ShowInstallFailed(const InstallFailure& failure) override {
    failure_ = failure;
    inner_->ShowInstallFailed(failure);
  }
  const InstallFailure& failure() const { return failure_; }

 private:
  std::shared_ptr<InstallReportSink> inner_;
  InstallFailure failure_;
};

}  // namespace

ExePageServices WindowServices(tk::Platform* platform, StatSender& stats,
                               const std::wstring& requestedDir, SupportLogRef log,
                               InstallChoices choices, JobEnded jobEnded) {
  ExePageServices s;
  s.identity = QueryIdentityInputs();
  s.requestedInstallDir = requestedDir;
  s.previousInstallDir = PreviousInstallDir();
  s.judgeInstallFolder = JudgeInstallFolder;
  StatSender* sender = &stats;
  s.sendStat = [sender](const InstallContext& context, const char* node, const char* father,
                        int delayMs) {
    sender->Send(context, node, father, std::chrono::milliseconds(delayMs));
  };
  // One partial package for all runs of the job in this window: a retry
  // resumes the download; its folder goes with the window and the last job.
  auto partial = MakePartialPackage();
  s.postInstallJob = [sender, partial, log, choices, jobEnded](
                         const InstallContext& context, std::shared_ptr<InstallReportSink> sink,
                         std::shared_ptr<const CancelFlag> cancel) {
    OnlineJobInputs inputs{sender, partial, std::move(cancel), log, choices};
    // The job's own copy of the context is the one captured here.
    tk::PostToThread(kMiscThreadId, [context, sink, inputs, jobEnded]() mutable {
      if (!jobEnded) {
        RunOnlineInstallJob(std::move(context), *sink, inputs);
        return;
      }
      RecordingSink recording(sink);
      const InstallOutcome outcome = RunOnlineInstallJob(context, recording, inputs);
      jobEnded(outcome, recording.failure(), context);
    });
  };
  s.ui = std::make_shared<tk::ThreadTaskRunner>(kUiThreadId);
  s.launch = LaunchAsDesktopUser;
  s.pickFolder = [platform](tk::Window* owner, const std::wstring& title) {
    return platform ? platform->PickFolder(owner, title) : std::nullopt;
  };
  s.setCurrentDirectory = [](const std::wstring& folder) { SetCurrentFolder(folder); };
  s.licenseText = [] { return std::string(LoadProgramResource(ProgramResource::kLicenseText)); };
  s.freeSpaceText = FreeSpaceTextFor;
  s.freeSpaceBytes = FreeSpaceBytesFor;
  return s;
}
