#include "app/installer_main.h"

#include <curl/curl.h>

#include <memory>

#include "app/installer_ui.h"
#include "app/instance_guard.h"
#include "app/profile.h"
#include "app/threads.h"
#include "toolkit/core/platform.h"

int RunInstaller() {
  SingleInstanceGuard guard(kInstanceMutexName);
  if (guard.AlreadyRunning()) return 0;
  // Once, before any thread that may send a request exists; a failure
  // shows up later as failed requests.
  curl_global_init(CURL_GLOBAL_ALL);
  std::unique_ptr<tk::Platform> platform = tk::CreatePlatform();
  // Without a display the backend has said so; there is nothing to show.
  if (platform->Initialize()) {
    InstallerUi ui(*platform);
    {
      MainThread ui_thread([&ui] { ui.Start(); }, [&ui] { ui.Stop(); });
      ui_thread.RunOnCurrentThread(platform->CreateUiLoop());
    }
    platform->Shutdown();
  }
  curl_global_cleanup();
  return 0;
}
