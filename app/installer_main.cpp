#include "app/installer_main.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>

#include "app/installer_ui.h"
#include "app/instance_guard.h"
#include "app/profile.h"
#include "app/threads.h"
#include "net/stat_sender.h"
#include "toolkit/core/platform.h"

namespace {

// How long the end of the program waits for funnel events still queued
// ("iclose", an outcome). A request still open then is aborted, which
// libcurl notices within about a second more: about 3 s in all.
constexpr std::chrono::milliseconds kStatDrain(2000);

}  // namespace

int RunInstaller() {
  SingleInstanceGuard guard(kInstanceMutexName);
  if (guard.AlreadyRunning()) return 0;
  // Once, before any thread that may send a request exists; a failure
  // shows up later as failed requests.
  curl_global_init(CURL_GLOBAL_ALL);
  {
    // Every request ends with the sender's thread, before libcurl's
    // global state goes.
    StatSender stats(DefaultStatEndpoint());
    std::unique_ptr<tk::Platform> platform = tk::CreatePlatform();
    // Without a display the backend has said so; there is nothing to show.
    if (platform->Initialize()) {
      InstallerUi ui(*platform, stats);
      {
        MainThread ui_thread([&ui] { ui.Start(); }, [&ui] { ui.Stop(); });
        ui_thread.RunOnCurrentThread(platform->CreateUiLoop());
      }
      platform->Shutdown();
    }
    stats.Shutdown(kStatDrain);
  }
  curl_global_cleanup();
  return 0;
}
