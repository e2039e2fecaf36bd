// The seam between a core Window and the platform window that shows it.
// A backend (GTK, Win32, headless) implements WindowHost for one window and
// WindowHostFactory to make them; it feeds input back through the
// Window's On* entry points (window.h) and paints what Window::Paint emits.
//
// Thread: UI thread only. Ownership: the Window owns its host.
#pragma once

#include <memory>
#include <string>

#include "toolkit/base/task.h"
#include "toolkit/core/events.h"
#include "toolkit/core/geometry.h"

namespace tk {

class Window;

enum class SystemCommand { kMinimize, kMaximize, kRestore, kClose };

// How the program asks for its platform window.
struct WindowCreateParams {
  std::wstring title;
  unsigned style = 0;      // platform style bits, passed through
  unsigned exStyle = 0;
  bool layered = true;
  Rect rect;               // empty: the layout decides the size
};

class WindowHost {
 public:
  virtual ~WindowHost() = default;

  // Repaint `rect` (window pixels) soon; the host then calls Window::Paint.
  virtual void Invalidate(const Rect& rect) = 0;
  virtual void SetCursor(CursorType cursor) = 0;
  // A tooltip for the control at `anchor` (window pixels); empty text hides.
  virtual void ShowToolTip(const std::wstring& text, const Rect& anchor) = 0;
  // The left button went down in the drag area: let the user move the window.
  virtual void BeginMoveDrag(Point windowPoint) = 0;
  virtual void Show(bool show, bool activate) = 0;
  virtual void Enable(bool enable) = 0;
  virtual bool IsEnabled() const = 0;
  virtual void Focus() = 0;
  // Outer window rectangle in screen pixels.
  virtual void SetBounds(const Rect& screenRect) = 0;
  virtual Rect Bounds() const = 0;
  virtual bool IsMinimized() const = 0;
  // Work area of the monitor this window (or its owner) is on.
  virtual Rect WorkArea() const = 0;
  virtual void SetTitle(const std::wstring& title) = 0;
  virtual void SetIcon(int resourceId) = 0;
  virtual void SendSystemCommand(SystemCommand command) = 0;
  // Runs `task` on the UI thread after `delayMs` (0: as soon as possible,
  // after the current message). Never runs it synchronously.
  virtual void PostDelayed(Task task, int delayMs) = 0;
  // Destroys the platform window. The host then calls Window::OnDestroyed
  // and, from a later message, Window::OnFinalMessage.
  virtual void Destroy() = 0;
};

class WindowHostFactory {
 public:
  virtual ~WindowHostFactory() = default;
  // Makes the platform window for `window`, owned by `owner` (may be null).
  // Null when the platform refuses.
  virtual std::unique_ptr<WindowHost> CreateHost(Window& window, Window* owner,
                                                 const WindowCreateParams& params) = 0;
};

}  // namespace tk
