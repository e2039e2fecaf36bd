// The installer window's services as the program runs them.
#include "ui/exe_page_services.h"

#include <chrono>
#include <thread>

#include "app/profile.h"
#include "install/online_job.h"
#include "install/post_install.h"
#include "net/machine_identity.h"
#include "net/stat_event.h"
#include "sys/os.h"
#include "sys/resources.h"
#include "toolkit/base/thread_registry.h"
#include "toolkit/core/platform.h"
#include "ui/install_location.h"

IdentityInputs IdentityInputs::Query() {
  IdentityInputs identity;
  identity.machineId = LoadOrCreateMachineId();
  identity.osBits = QueryOsBitness();
  identity.ownFileName = QueryOwnFileName();
  identity.osName = QueryOsName();
  identity.ownFileVersion = QueryOwnFileVersion();
  identity.localAppData = QueryLocalAppDataDirectory();
  return identity;
}

ExePageServices ExePageServices::Real(tk::Platform* platform) {
  ExePageServices s;
  s.identity = IdentityInputs::Query();
  s.sendStat = [](const InstallContext& context, const char* node, const char* father) {
    // The pointers point into `context`, which the caller keeps alive only for the length of this
    // call.
    SendStatEvent(context, context.appId.c_str(), node, father, context.pos.c_str());
  };
  s.runDetached = [](tk::Task task, int delayMs) {
    // Each task gets its own thread, sleeps there and then runs there, not on the caller's thread.
    // Nothing joins it, so the task must own or outlive whatever it uses.
    std::thread([task = std::move(task), delayMs] {
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      task();
    }).detach();
  };
  s.createDirectoryTree = CreateDirectoryTree;
  s.postInstallJob = [](const InstallContext& context, std::shared_ptr<InstallReportSink> sink) {
    // Context and sink are captured by value: the job runs later on another thread, when the
    // caller's references may be gone, and the shared pointer keeps the sink alive until then.
    tk::PostToThread(kMiscThreadId, [context, sink] { RunOnlineInstallJob(context, sink); });
  };
  s.postToUi = [](tk::Task task) { tk::PostToThread(kUiThreadId, std::move(task)); };
  s.postToUiDelayed = [](tk::Task task, int delayMs) {
    tk::PostDelayedToThread(kUiThreadId, std::move(task), std::chrono::milliseconds(delayMs));
  };
  s.quitUiLoop = [] { tk::QuitThread(kUiThreadId); };
  s.launch = LaunchAsDesktopUser;
  // The raw pointer is kept in the function, so a non-null platform must outlive these services.
  // Without one the picker returns nullopt, the same as no folder chosen.
  s.pickFolder = [platform](tk::Window* owner, const std::wstring& title) {
    return platform ? platform->PickFolder(owner, title) : std::nullopt;
  };
  s.setCurrentDirectory = [](const std::wstring& folder) { SetCurrentFolder(folder); };
  s.licenseText = [] { return std::string(LoadProgramResource(ProgramResource::kLicenseText)); };
  s.freeSpaceText = FreeSpaceTextFor;
  return s;
}
