// The Win32 platform window of one toolkit Window: a top-level window with
// the program's style bits but no visible system frame (the skin draws
// everything), layered when asked (UpdateLayeredWindow with per-pixel
// alpha, so the shadow frame blends with the desktop), painted by replaying
// the Window's draw ops with GDI+.
//
// Input, the close request and size changes go to the Window's entry
// points; layout, hit testing and state stay in the core. The drag area is
// reported to the system as the caption (WM_NCHITTEST), so moving is the
// system's own.
//
// Thread: UI thread only. Ownership: the Window owns its host; the host
// owns its HWND, icons and tooltip. WM_DESTROY calls Window::OnDestroyed
// and WM_NCDESTROY Window::OnFinalMessage, which by default deletes the
// Window and so this host: nothing touches the host after that.
#pragma once

#include "toolkit/win/win_sdk.h"

#include <memory>

#include "toolkit/core/window.h"
#include "toolkit/core/window_host.h"
#include "toolkit/win/font_cache.h"
#include "toolkit/win/layered_surface.h"
#include "toolkit/win/win_accessible.h"
#include "toolkit/win/ui_task_queue.h"
#include "toolkit/win/win_handles.h"

namespace tk::win {

class WinWindowHost : public WindowHost {
 public:
  // Null when the system refuses the window.
  static std::unique_ptr<WinWindowHost> Create(Window& window, Window* owner,
                                               const WindowCreateParams& params, FontCache& fonts,
                                               std::shared_ptr<UiTaskQueue> tasks);
  ~WinWindowHost() override;
  WinWindowHost(const WinWindowHost&) = delete;
  WinWindowHost& operator=(const WinWindowHost&) = delete;

  // The window's handle; null once it has been destroyed.
  HWND hwnd() const { return hwnd_; }
  // The handle behind a toolkit window made by this backend, or null.
  static HWND HwndOf(const Window* window);

  void Invalidate(const Rect& rect) override;
  void SetCursor(CursorType cursor) override;
  void ShowToolTip(const std::wstring& text, const Rect& anchor) override;
  void BeginMoveDrag(Point windowPoint) override;
  void Show(bool show, bool activate) override;
  void Enable(bool enable) override;
  bool IsEnabled() const override;
  void Focus() override;
  void SetBounds(const Rect& screenRect) override;
  Rect Bounds() const override;
  bool IsMinimized() const override;
  Rect WorkArea() const override;
  void SetTitle(const std::wstring& title) override;
  void SetIcon(int resourceId) override;
  void SendSystemCommand(SystemCommand command) override;
  void PostDelayed(Task task, int delayMs) override;
  void Destroy() override;

 private:
  WinWindowHost(Window& window, HWND owner, bool layered, FontCache& fonts,
                std::shared_ptr<UiTaskQueue> tasks);
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  // Handles `message`; false leaves it to DefWindowProc. Cases that call
  // into the Window return right after, since the call may delete `this`.
  bool Handle(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);
  void Render();
  void TrackLeave(bool nonClient);
  // Window coordinates in layout pixels.
  Point ScreenToWindow(POINT screen) const;
  Point ClientToLayout(LPARAM lparam) const;
  int ToDevice(int v) const;
  int ToLayout(int v) const;

  Window& window_;
  FontCache& fonts_;
  std::shared_ptr<UiTaskQueue> tasks_;
  HWND owner_;
  const bool layered_;
  HWND hwnd_ = nullptr;
  bool ready_ = false;          // CreateHost has returned: size changes reach the Window
  bool paintPending_ = false;
  bool painted_ = false;
  bool tracking_ = false;
  CursorType cursor_ = CursorType::kArrow;
  UniqueIcon bigIcon_;
  UniqueIcon smallIcon_;
  UniqueWindow tooltip_;
  LayeredSurface surface_;
  // Device pixels per layout pixel: the DPI of the window's monitor / 96.
  double scale_ = 1.0;
  // Screen readers' view of the controls; detached when the window goes.
  std::unique_ptr<WinAccessibleBridge> accessible_;
};

class WinWindowHostFactory : public WindowHostFactory {
 public:
  // Both are borrowed/shared and must outlive every window made here.
  WinWindowHostFactory(FontCache& fonts, std::shared_ptr<UiTaskQueue> tasks)
      : fonts_(fonts), tasks_(std::move(tasks)) {}
  std::unique_ptr<WindowHost> CreateHost(Window& window, Window* owner,
                                         const WindowCreateParams& params) override;

 private:
  FontCache& fonts_;
  std::shared_ptr<UiTaskQueue> tasks_;
};

}  // namespace tk::win
