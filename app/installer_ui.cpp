#include "app/installer_ui.h"

#include <utility>

#include "app/threads.h"
#include "app/window_services.h"
#include "product/profile.h"
#include "sys/text.h"
#include "toolkit/base/thread_registry.h"
#include "ui/exe_page_wnd.h"

namespace {

// Caption, system menu, sizing frame and minimise box; the skin draws the
// visible frame.
constexpr unsigned kWindowStyle = 0x00CE0000;

}  // namespace

InstallerUi::InstallerUi(tk::Platform& platform, StatSender& stats, std::wstring installDir,
                         SupportLogRef log, Run run)
    : platform_(platform),
      stats_(stats),
      installDir_(std::move(installDir)),
      log_(std::move(log)),
      run_(std::move(run)),
      skin_(platform) {}

InstallerUi::~InstallerUi() = default;

void InstallerUi::Start() {
  skin_.Start();
  ExePageServices services =
      WindowServices(&platform_, stats_, installDir_, log_, run_.choices, run_.jobEnded);
  services.installed = [this] { installed_ = true; };
  services.unattended = run_.unattended;
  auto* window = new ExePageWnd(skin_.toolkit(), std::move(services));
  tk::WindowCreateParams params;
  params.title = FormatWideText(L"%s -\u5b89\u88c5\u7a0b\u5e8f", kDisplayName);  // -安装程序
  params.style = kWindowStyle;
  params.layered = true;
  if (!window->Create(skin_.toolkit(), nullptr, params)) {
    delete window;
    // A build whose skin does not hold the profile's layouts: no window to
    // show anything in, so the reason goes to the log and the exit code.
    skinFailure_ = skin_.LoadFailure().empty() ? L"the window could not be created"
                                               : skin_.LoadFailure();
    LogLine(log_, "window: the skin cannot be loaded: " + WideToUtf8(skinFailure_));
    tk::QuitThread(kUiThreadId);
    return;
  }
  window_ = window->GetWeakPtr();
  window->CenterWindow();
  window->ShowWindow(true, true);
  // A stop that came before this thread could take tasks.
  if (run_.stopRequested && run_.stopRequested->IsCancelled()) StopFromOutside();
}

void InstallerUi::StopFromOutside() {
  if (ExePageWnd* window = window_.get()) window->StopFromOutside();
}

void InstallerUi::Stop() {
  if (ExePageWnd* window = window_.get()) {
    // The loop has ended, so no final message will come: delete here,
    // the popup (if any) before its owner.
    if (MessageWnd* popup = window->QuitPopup()) delete popup;
    delete window;
  }
  skin_.Stop();
}
