// One toolkit window shown as an undecorated top-level GtkWindow. The skin
// draws everything, the shadow margin included. With an RGBA visual on a
// compositing screen the margin is translucent and the GtkWindow covers
// the core's whole window. Without a compositor nothing could make the
// margin see-through, so the GtkWindow covers only what lies inside it:
// the host shifts drawing, input, tooltips and accessible extents by the
// margin, and the core keeps seeing its whole window (Bounds includes the
// margin). Which of the two is decided when the host is made. Input, close
// requests and size changes go to the core Window's entry points; painting
// replays Window::Paint with Cairo.
//
// Thread: UI thread only. Ownership: the Window owns its host; the host
// owns its GtkWindow (destroyed by Destroy or, failing that, by the
// destructor) and the cursors it made. The factory must outlive its hosts.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "toolkit/base/weak_ptr.h"
#include "toolkit/core/window.h"
#include "toolkit/core/window_host.h"
#include "toolkit/gtk/gtk_accessible.h"
#include "toolkit/gtk/gobject_ptr.h"
#include "toolkit/gtk/gtk_tooltip.h"

namespace tk {

class GtkWindowHostFactory;

class GtkWindowHost : public WindowHost {
 public:
  GtkWindowHost(Window& window, GtkWindow* owner, GdkPixbuf* icon);
  ~GtkWindowHost() override;
  GtkWindowHost(const GtkWindowHost&) = delete;
  GtkWindowHost& operator=(const GtkWindowHost&) = delete;

  void Invalidate(const Rect& rect) override;
  void SetCursor(CursorType cursor) override;
  void ShowToolTip(const std::wstring& text, const Rect& anchor) override;
  void BeginMoveDrag(Point windowPoint) override;
  void Show(bool show, bool activate) override;
  void Enable(bool enable) override;
  bool IsEnabled() const override { return enabled_; }
  void Focus() override;
  void SetBounds(const Rect& screenRect) override;
  Rect Bounds() const override;
  bool IsMinimized() const override { return minimized_; }
  Rect WorkArea() const override;
  void SetTitle(const std::wstring& title) override;
  void SetIcon(int resourceId) override;
  void SendSystemCommand(SystemCommand command) override;
  void PostDelayed(Task task, int delayMs) override;
  void Destroy() override;

  // The GTK window, for dialogs that must be transient for it; null once
  // destroyed.
  GtkWindow* NativeWindow() const;

 private:
  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer self);
  static gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self);
  static gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean OnLeave(GtkWidget*, GdkEventCrossing* event, gpointer self);
  static gboolean OnScroll(GtkWidget*, GdkEventScroll* event, gpointer self);
  static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean OnConfigure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean OnMap(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static void OnWidgetDestroyed(GtkWidget*, gpointer self);
  static void OnScaleChanged(GObject*, GParamSpec*, gpointer self);

  // The platform window is gone (Destroy, or destroyed from outside).
  void FinishDestroy();
  void ApplyCursor();
  // Reads the window's screen position back from the display.
  void UpdatePosition();

  Window& window_;
  GtkToolTip toolTip_;            // before widget_: goes after it
  GObjectPtr<GtkWidget> widget_;  // the GtkWindow; null once destroyed
  // Publishes the controls to screen readers; detached before widget_ goes.
  std::unique_ptr<GtkAccessibleBridge> accessible_;
  GObjectPtr<GdkPixbuf> icon_;
  GObjectPtr<GdkCursor> cursors_[3];
  CursorType cursor_ = CursorType::kArrow;
  Rect bounds_;  // the core's window, shadow margin included
  // How far the GtkWindow lies inside bounds_ on every side: 0 on a
  // compositing screen, the shadow margin elsewhere.
  int inset_ = 0;
  bool enabled_ = true;
  bool minimized_ = false;
  bool destroyed_ = false;
  // The press that may start a move drag (root coordinates and time).
  double pressRootX_ = 0, pressRootY_ = 0;
  guint32 pressTime_ = GDK_CURRENT_TIME;
  // Tasks that must not outlive the host are bound to it.
  WeakPtrFactory<GtkWindowHost> weakFactory_{this};
};

class GtkWindowHostFactory : public WindowHostFactory {
 public:
  // `icon` (may be null) is the icon SetIcon gives every window.
  explicit GtkWindowHostFactory(GdkPixbuf* icon) : icon_(icon) {}
  std::unique_ptr<WindowHost> CreateHost(Window& window, Window* owner,
                                         const WindowCreateParams& params) override;

 private:
  GdkPixbuf* icon_;  // not owned
};

// The GTK window behind a window made by GtkWindowHostFactory, or null.
GtkWindow* NativeWindowOf(const Window* window);

}  // namespace tk
