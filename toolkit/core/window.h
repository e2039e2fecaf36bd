// A skinned window in platform-free terms. The program derives from it and
// answers the hooks (class name, skin folder and file, initialisation,
// message handling); the toolkit builds the layout, lays it out, hit-tests
// the drag area, turns input into control events and emits draw ops. The
// platform window behind it is a WindowHost made by the toolkit's factory.
//
// Thread: UI thread only. Lifetime: allocate with new; after the platform
// window has been destroyed the host delivers the final message and
// OnFinalMessage deletes the object (override it to keep the object).
// Tasks bound to GetWeakPtr() (BindWeak) are dropped once it is deleted.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/base/weak_ptr.h"
#include "toolkit/core/box.h"
#include "toolkit/core/control_site.h"
#include "toolkit/core/window_host.h"

namespace tk {

class Toolkit;

// The close message's code: the same number the Win32 host uses (WM_CLOSE).
constexpr unsigned kCloseMessage = 0x0010;

// A message that reaches the program's HandleWindowMessage hook. Platform
// hosts pass their own messages through with their own codes; the core
// itself sends kCloseMessage (wparam = close result).
struct WindowMessage {
  unsigned code = 0;
  std::uintptr_t wparam = 0;
  std::intptr_t lparam = 0;
};

// Width of the shadow frame the toolkit puts around every root.
constexpr int kShadowMargin = 14;
// How long a closing window fades before the close message arrives.
constexpr int kCloseFadeMs = 300;

enum class HitArea { kNowhere, kClient, kCaption };

class Window : private ControlSite {
 public:
  Window();
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Expires when the window is deleted.
  WeakPtr<Window> GetWeakPtr() const { return weakFactory_.GetWeakPtr(); }

  // --- hooks for the program ---
  virtual std::wstring WindowClassName() const = 0;
  // Return true when the message was handled (then `result` is its
  // result and the toolkit's default handling is skipped).
  virtual bool HandleWindowMessage(const WindowMessage& message, std::intptr_t& result) {
    return false;
  }
  // Runs once inside Create, after the layout has been built.
  virtual void OnWindowInit() {}
  virtual std::wstring SkinFolder() const = 0;
  virtual std::wstring SkinFile() const = 0;
  // The window has received its last message. Default: delete this.
  virtual void OnFinalMessage();
  // Runs at the end of every Paint; the host replays the ops right after.
  virtual void OnPainted() {}

  // --- operations ---
  // Reads resource root + skin folder + '\' + skin file, builds the tree
  // inside the shadow frame, makes the platform window and runs
  // OnWindowInit. On a missing or broken layout the error "Failed to load
  // xml file <path>" is reported (title "Duilib") and false returned.
  bool Create(Toolkit& toolkit, Window* owner, const WindowCreateParams& params);
  // Centres on the owner (or on the work area when the owner is absent or
  // minimised) and keeps the window inside the work area.
  void CenterWindow();
  void ShowWindow(bool show = true, bool takeFocus = true);
  // Shows the window as a modal popup of its owner without blocking: the
  // owner is disabled until this window closes.
  void ShowModal();
  // Closes with `result`: re-enables a modal owner at once, fades the
  // window out (when the platform fades) and then delivers the close
  // message; the window is destroyed when that message is not handled.
  void Close(int result = 0);
  void SetIcon(int resourceId);
  void SetTitle(const std::wstring& title);

  // --- tree ---
  // The layout's root control (inside the shadow frame); null before Create.
  Control* Root() const { return root_; }
  Box* Frame() const { return frame_.get(); }
  // The control of that name; of several, the last in document order.
  Control* FindControl(const std::wstring& name) const;
  // Outer size including the shadow frame.
  Size WindowSize() const { return windowSize_; }
  Size InitialSize() const { return initialSize_; }
  const Rect& Caption() const { return caption_; }
  WindowHost* Host() const { return host_.get(); }
  Window* Owner() const;
  bool IsModal() const { return modal_; }
  bool IsClosing() const { return closing_; }
  Control* HotControl() const { return hot_; }
  Control* Focused() const { return focused_; }
  // Whether the focus ring is drawn: after keyboard use, until the next
  // mouse press (a mouse user sees the window as before).
  bool FocusVisible() const { return focusVisible_; }
  // The shown tab stops in the order Tab visits them.
  std::vector<Control*> TabStops() const;

  // --- accessibility ---
  // A window opened with an owner is a dialog.
  AccessibleRole Role() const { return dialog_ ? AccessibleRole::kDialog : AccessibleRole::kWindow; }
  const std::wstring& Title() const { return title_; }
  // Every control with a role, shown or not, in document order: the
  // window's accessible children. Stable for the window's life.
  std::vector<Control*> AccessibleControls() const;
  // The default action of `control` as an assistive technology asks for
  // it: refused (false) while a modal popup is open or the window closes.
  bool DoAccessibleAction(Control* control);
  // One observer (the host's accessibility bridge); null to stop.
  void SetAccessibilityObserver(AccessibilityObserver* observer) { accessibility_ = observer; }

  // --- entry points for the host (window pixels) ---
  HitArea HitTest(Point p);
  void OnMouseMove(Point p);
  void OnMouseDown(Point p);
  void OnMouseUp(Point p);
  void OnMouseLeave();
  void OnMouseWheel(Point p, int delta);
  // A key press. Tab / Shift+Tab move the focus through the shown tab
  // stops in document order (reading order in the skins); Enter and Space
  // press the focused control; Esc presses the shown close cross, or asks
  // to close like the system's close box when the page has none; other
  // keys go to the focused control. Returns true when the key was used.
  bool OnKeyDown(Key key, bool shift = false);
  // A close request from the system (close box, Alt+F4, taskbar).
  void OnCloseRequest();
  // The platform message path: the program's hook first, then the
  // toolkit's default handling. Returns the message result.
  std::intptr_t DeliverMessage(const WindowMessage& message);
  void OnResized(Size windowSize);
  // The platform window is gone.
  void OnDestroyed();
  // Lays out when needed and emits the whole window's draw ops.
  void Paint(DrawList& out);
  // Device pixels per layout pixel of the screen the window is on (1 at
  // 96 DPI, 2 at 200 %). The layout and every coordinate of the core stay
  // in layout pixels; the host paints the ops scaled and the window picks
  // "@2x" images from 1.5 on. Repaints when it changes.
  void SetScale(double scale);
  double Scale() const { return scale_; }

 private:
  // ControlSite
  GlobalResources& Resources() override;
  TextMetrics& Metrics() override;
  std::shared_ptr<const DecodedImage> LoadImage(const std::wstring& name) override;
  void NeedUpdate() override;
  void SetFocusedControl(Control* control) override;
  Control* FocusedControl() const override { return focused_; }
  void PostDelayed(Task task, int delayMs) override;
  void OnUnhandledEvent(const EventArgs& args) override;
  void OnControlRemoved(Control* control) override;
  void OnAccessibleEvent(Control* control, AccessibleEvent event) override;

  void EnsureLayout();
  void MoveFocus(bool forward);
  void PressCloseCross();
  void PaintFocusRing(DrawList& out);
  void ReleaseModalOwner();
  void FadeStep(int step);
  void ApplyWindowAttribute(const std::wstring& name, const std::wstring& value);

  Toolkit* toolkit_ = nullptr;
  std::unique_ptr<WindowHost> host_;
  WeakPtr<Window> owner_;
  std::wstring skinFolderPath_;
  std::unique_ptr<Box> frame_;
  Control* root_ = nullptr;
  Size initialSize_;
  Size windowSize_;
  Rect caption_;
  bool needLayout_ = true;
  bool modal_ = false;
  bool closing_ = false;
  bool destroyed_ = false;
  Control* hot_ = nullptr;
  Control* captured_ = nullptr;
  Control* focused_ = nullptr;
  bool focusVisible_ = false;
  bool dialog_ = false;  // made with an owner
  double scale_ = 1.0;
  std::wstring title_;
  AccessibilityObserver* accessibility_ = nullptr;
  WeakPtrFactory<Window> weakFactory_{this};
};

}  // namespace tk
