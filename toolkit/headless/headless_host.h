// A WindowHost without a screen: it records what the window asked for
// (bounds, enabled, shown, cursor, tooltip, drags, system commands) so that
// tests and the PNG renderer can look at it, and runs timers on a
// HeadlessLoop.
//
// Thread: one thread. Ownership: the Window owns its host; the loop and the
// factory must outlive every window made with them.
#pragma once

#include <string>
#include <vector>

#include "toolkit/core/window.h"
#include "toolkit/core/window_host.h"
#include "toolkit/headless/headless_loop.h"

namespace tk {

class HeadlessHost : public WindowHost {
 public:
  HeadlessHost(Window& window, HeadlessLoop& loop, Rect workArea)
      : window_(window), loop_(loop), workArea_(workArea) {}

  void Invalidate(const Rect&) override { ++invalidations; }
  void SetCursor(CursorType c) override { cursor = c; }
  void ShowToolTip(const std::wstring& text, const Rect&) override { toolTip = text; }
  void BeginMoveDrag(Point) override { ++moveDrags; }
  void Show(bool show, bool activate) override;
  void Enable(bool enable) override { enabled = enable; }
  bool IsEnabled() const override { return enabled; }
  void Focus() override { ++focusRequests; }
  void SetBounds(const Rect& r) override;
  Rect Bounds() const override { return bounds; }
  bool IsMinimized() const override { return minimized; }
  Rect WorkArea() const override { return workArea_; }
  void SetTitle(const std::wstring& t) override { title = t; }
  void SetIcon(int id) override { iconId = id; }
  void SendSystemCommand(SystemCommand c) override { systemCommands.push_back(c); }
  void PostDelayed(Task task, int delayMs) override { loop_.Post(std::move(task), delayMs); }
  void Destroy() override;

  // What the window asked for, for inspection.
  Rect bounds;
  bool enabled = true;
  bool shown = false;
  bool minimized = false;
  bool destroyed = false;
  int invalidations = 0;
  int moveDrags = 0;
  int focusRequests = 0;
  int iconId = 0;
  CursorType cursor = CursorType::kArrow;
  std::wstring toolTip;
  std::wstring title;
  std::vector<SystemCommand> systemCommands;

 private:
  Window& window_;
  HeadlessLoop& loop_;
  Rect workArea_;
};

class HeadlessHostFactory : public WindowHostFactory {
 public:
  explicit HeadlessHostFactory(HeadlessLoop& loop, Rect workArea = {0, 0, 1920, 1040})
      : loop_(loop), workArea_(workArea) {}
  std::unique_ptr<WindowHost> CreateHost(Window& window, Window* owner,
                                         const WindowCreateParams& params) override;

 private:
  HeadlessLoop& loop_;
  Rect workArea_;
};

// The headless host of a window made by HeadlessHostFactory.
inline HeadlessHost* HeadlessHostOf(const Window& window) {
  return static_cast<HeadlessHost*>(window.Host());
}

}  // namespace tk
