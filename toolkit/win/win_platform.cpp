/*
 * Builds the Windows services in dependency order and lends the core raw pointers to them.
 * Initialize starts GDI+ and the task queue, then makes the other services on top; until it has
 * succeeded, Services hands out null pointers. The window hosts and the UI loop share one task
 * queue, so tasks posted through either are served by the same loop.
 */
#include "toolkit/win/win_platform.h"

#include "toolkit/win/win_sdk.h"
#include <commctrl.h>

#include <cstdio>

#include "toolkit/win/folder_picker.h"
#include "toolkit/win/font_cache.h"
#include "toolkit/win/gdiplus_image_decoder.h"
#include "toolkit/win/gdiplus_session.h"
#include "toolkit/win/gdiplus_text_measurer.h"
#include "toolkit/win/message_box_error_reporter.h"
#include "toolkit/win/ui_task_queue.h"
#include "toolkit/win/win_message_loop.h"
#include "toolkit/win/win_window_host.h"

namespace tk {

std::unique_ptr<Platform> CreatePlatform() { return std::make_unique<win::WinPlatform>(); }

namespace win {

std::wstring SystemFontFace() {
  OSVERSIONINFOEXW version{};
  version.dwOSVersionInfoSize = sizeof(version);
  version.dwMajorVersion = 6;
  version.dwMinorVersion = 0;
  version.wServicePackMajor = 0;
  DWORDLONG condition = 0;
  condition = ::VerSetConditionMask(condition, VER_MAJORVERSION, VER_GREATER_EQUAL);
  condition = ::VerSetConditionMask(condition, VER_MINORVERSION, VER_GREATER_EQUAL);
  condition = ::VerSetConditionMask(condition, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
  // The fields are compared from the major version down, and a lower one counts only when those
  // above are equal: 5.1 fails on its major number although its minor exceeds 0, while 6.1 passes.
  const bool vistaOrLater = ::VerifyVersionInfoW(
      &version, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, condition);
  return vistaOrLater ? L"微软雅黑" : L"新宋体";
}

WinPlatform::WinPlatform() = default;

WinPlatform::~WinPlatform() { Shutdown(); }

bool WinPlatform::Initialize() {
  if (gdiplus_) return true;
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&controls);
  auto gdiplus = std::make_unique<GdiplusSession>();
  if (!gdiplus->ok()) {
    std::fputs("GDI+ could not be started\n", stderr);
    return false;
  }
  tasks_ = UiTaskQueue::Create();
  if (!tasks_) {
    std::fputs("The UI thread's task window could not be made\n", stderr);
    return false;
  }
  // Kept only once the queue exists too: a non-null gdiplus_ is what makes a repeated call return
  // early, so a failed attempt can be tried again.
  gdiplus_ = std::move(gdiplus);
  fonts_ = std::make_unique<FontCache>();
  measurer_ = std::make_unique<GdiplusTextMeasurer>(*fonts_);
  decoder_ = std::make_unique<GdiplusImageDecoder>();
  errors_ = std::make_unique<MessageBoxErrorReporter>();
  hosts_ = std::make_unique<WinWindowHostFactory>(*fonts_, tasks_);
  return true;
}

ToolkitServices WinPlatform::Services() {
  ToolkitServices services;
  services.hosts = hosts_.get();
  services.measurer = measurer_.get();
  services.decoder = decoder_.get();
  services.errors = errors_.get();
  services.settings.systemFontFace = SystemFontFace();
  // Layered windows can fade out before they close.
  services.settings.fadeOnClose = true;
  return services;
}

std::unique_ptr<MessageLoop> WinPlatform::CreateUiLoop() {
  // Works before Initialize as well, making the queue on demand; null means that it could not be
  // made.
  if (!tasks_) tasks_ = UiTaskQueue::Create();
  if (!tasks_) return nullptr;
  return std::make_unique<WinMessageLoop>(tasks_);
}

std::optional<std::wstring> WinPlatform::PickFolder(Window* owner, const std::wstring& title) {
  return BrowseForFolder(WinWindowHost::HwndOf(owner), title);
}

std::wstring WinPlatform::ResolvedFace(const std::wstring& face) {
  return fonts_ ? fonts_->ResolvedFace(face) : std::wstring();
}

// Can run twice, since the destructor calls it again and resetting an empty pointer does nothing.
// The hosts and the measurer were given the font cache by reference, so they go before it.
void WinPlatform::Shutdown() {
  // Every GDI+ object goes before GDI+ itself.
  hosts_.reset();
  errors_.reset();
  decoder_.reset();
  measurer_.reset();
  fonts_.reset();
  gdiplus_.reset();
  // Drops only this object's share; a loop that still exists keeps the queue alive.
  tasks_.reset();
}

}  // namespace win
}  // namespace tk
