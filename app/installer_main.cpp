#include "app/installer_main.h"

#include <curl/curl.h>

#include <cstdio>
#include <memory>

#include "app/profile.h"
#include "app/instance_guard.h"
#include "app/threads.h"
#include "sys/os.h"
#include "sys/text.h"
#include "toolkit/base/message_loop.h"
#include "toolkit/base/thread_registry.h"

namespace {

// Until the installer window exists, the UI thread shows what the program
// knows about its machine and stops.
void StartHeadlessSummary() {
  std::printf("%s installer %s on %s (%d-bit)\n", WideToUtf8(kDisplayName).c_str(),
              QueryOwnFileVersion().c_str(), QueryOsName().c_str(), QueryOsBitness());
  std::printf("install base: %s\n", WideToUtf8(QueryLocalAppDataDirectory()).c_str());
  std::printf("temporary folder: %s\n", WideToUtf8(QueryTempDirectory()).c_str());
  std::fflush(stdout);
  tk::QuitThread(kUiThreadId);
}

}  // namespace

int RunInstaller() {
  SingleInstanceGuard guard(kInstanceMutexName);
  if (guard.AlreadyRunning()) return 0;
  // Once, before any thread that may send a request exists; a failure
  // shows up later as failed requests.
  curl_global_init(CURL_GLOBAL_ALL);
  {
    MainThread ui_thread(StartHeadlessSummary, nullptr);
    ui_thread.RunOnCurrentThread(std::make_unique<tk::TaskLoop>());
  }
  curl_global_cleanup();
  return 0;
}
