// The installer window's services as the program runs them.
#include "app/window_services.h"

#include <chrono>
#include <utility>

#include "app/threads.h"
#include "install/online_job.h"
#include "install/post_install.h"
#include "install/previous_install.h"
#include "net/install_identity.h"
#include "net/stat_sender.h"
#include "sys/os.h"
#include "sys/resources.h"
#include "toolkit/base/thread_registry.h"
#include "toolkit/core/platform.h"
#include "ui/install_location.h"

ExePageServices WindowServices(tk::Platform* platform, StatSender& stats,
                               const std::wstring& requestedDir, SupportLogRef log,
                               InstallChoices choices) {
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
  s.postInstallJob = [sender, partial, log, choices](const InstallContext& context,
                                                     std::shared_ptr<InstallReportSink> sink,
                                                     std::shared_ptr<const CancelFlag> cancel) {
    OnlineJobInputs inputs{sender, partial, std::move(cancel), log, choices};
    // The job's own copy of the context is the one captured here.
    tk::PostToThread(kMiscThreadId, [context, sink, inputs]() mutable {
      RunOnlineInstallJob(std::move(context), *sink, inputs);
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
