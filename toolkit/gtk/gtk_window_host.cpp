#include "toolkit/gtk/gtk_window_host.h"

#include <algorithm>

#include "sys/text.h"
#include "toolkit/core/draw_ops.h"
#include "toolkit/headless/cairo_painter.h"

namespace tk {

namespace {

// One wheel notch, in the units the core's controls expect.
constexpr int kWheelNotch = 120;

struct TaskBox {
  Task task;
};

gboolean RunTaskOnce(gpointer data) {
  // Moved out first: the task may destroy whatever posted it.
  Task task = std::move(static_cast<TaskBox*>(data)->task);
  task();
  return G_SOURCE_REMOVE;
}

void DeleteTaskBox(gpointer data) { delete static_cast<TaskBox*>(data); }

// Runs `task` on the UI thread after `delayMs` (0: at the next idle turn
// of event priority), never synchronously.
void PostUiTask(Task task, int delayMs) {
  auto* box = new TaskBox{std::move(task)};
  if (delayMs <= 0)
    g_idle_add_full(G_PRIORITY_DEFAULT, RunTaskOnce, box, DeleteTaskBox);
  else
    g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delayMs), RunTaskOnce, box,
                       DeleteTaskBox);
}

Key KeyFromGdk(guint keyval) {
  switch (keyval) {
    case GDK_KEY_Up: case GDK_KEY_KP_Up: return Key::kUp;
    case GDK_KEY_Down: case GDK_KEY_KP_Down: return Key::kDown;
    case GDK_KEY_Page_Up: case GDK_KEY_KP_Page_Up: return Key::kPageUp;
    case GDK_KEY_Page_Down: case GDK_KEY_KP_Page_Down: return Key::kPageDown;
    case GDK_KEY_Home: case GDK_KEY_KP_Home: return Key::kHome;
    case GDK_KEY_End: case GDK_KEY_KP_End: return Key::kEnd;
    case GDK_KEY_Return: case GDK_KEY_KP_Enter: return Key::kReturn;
    case GDK_KEY_space: case GDK_KEY_KP_Space: return Key::kSpace;
    case GDK_KEY_Tab: case GDK_KEY_KP_Tab: case GDK_KEY_ISO_Left_Tab: return Key::kTab;
    case GDK_KEY_Escape: return Key::kEscape;
    default: return Key::kOther;
  }
}

// An event's position in the GtkWindow, as a point of the core's window.
Point EventPoint(double x, double y, int inset) {
  return {static_cast<int>(x) + inset, static_cast<int>(y) + inset};
}

GtkWindowHost* Self(gpointer self) { return static_cast<GtkWindowHost*>(self); }

}  // namespace

GtkWindowHost::GtkWindowHost(Window& window, GtkWindow* owner, GdkPixbuf* icon)
    : window_(window), widget_(RefGObject(NewAccessibleGtkWindow())) {
  if (icon) icon_ = RefGObject(icon);
  GtkWidget* w = widget_.get();
  accessible_ = std::make_unique<GtkAccessibleBridge>(window, w);
  GtkWindow* gw = GTK_WINDOW(w);
  gtk_window_set_decorated(gw, FALSE);
  gtk_window_set_resizable(gw, FALSE);
  gtk_widget_set_app_paintable(w, TRUE);
  GdkScreen* screen = gtk_widget_get_screen(w);
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(w, rgba);
  if (!gdk_screen_is_composited(screen)) inset_ = kShadowMargin;
  accessible_->SetInset(inset_);
  if (owner) {
    gtk_window_set_transient_for(gw, owner);
    gtk_window_set_skip_taskbar_hint(gw, TRUE);
  }
  gtk_widget_add_events(w, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK |
                               GDK_BUTTON_RELEASE_MASK | GDK_ENTER_NOTIFY_MASK |
                               GDK_LEAVE_NOTIFY_MASK | GDK_SCROLL_MASK | GDK_KEY_PRESS_MASK |
                               GDK_STRUCTURE_MASK);
  g_signal_connect(w, "draw", G_CALLBACK(OnDraw), this);
  g_signal_connect(w, "motion-notify-event", G_CALLBACK(OnMotion), this);
  g_signal_connect(w, "button-press-event", G_CALLBACK(OnButtonPress), this);
  g_signal_connect(w, "button-release-event", G_CALLBACK(OnButtonRelease), this);
  g_signal_connect(w, "leave-notify-event", G_CALLBACK(OnLeave), this);
  g_signal_connect(w, "scroll-event", G_CALLBACK(OnScroll), this);
  g_signal_connect(w, "key-press-event", G_CALLBACK(OnKeyPress), this);
  g_signal_connect(w, "delete-event", G_CALLBACK(OnDelete), this);
  g_signal_connect(w, "configure-event", G_CALLBACK(OnConfigure), this);
  g_signal_connect(w, "map-event", G_CALLBACK(OnMap), this);
  g_signal_connect(w, "window-state-event", G_CALLBACK(OnWindowState), this);
  g_signal_connect(w, "destroy", G_CALLBACK(OnWidgetDestroyed), this);
  g_signal_connect(w, "notify::scale-factor", G_CALLBACK(OnScaleChanged), this);
  gtk_widget_realize(w);
  window_.SetScale(gtk_widget_get_scale_factor(w));
}

GtkWindowHost::~GtkWindowHost() {
  if (GtkWidget* w = widget_.get()) {
    // Deleted without Destroy: take the window down without calling back
    // into a Window that is going away.
    accessible_->Detach();
    g_signal_handlers_disconnect_by_data(w, this);
    gtk_widget_destroy(w);
  }
}

GtkWindow* GtkWindowHost::NativeWindow() const {
  return widget_ ? GTK_WINDOW(widget_.get()) : nullptr;
}

void GtkWindowHost::Invalidate(const Rect& r) {
  if (widget_)
    gtk_widget_queue_draw_area(widget_.get(), r.left - inset_, r.top - inset_, r.Width(),
                               r.Height());
}

void GtkWindowHost::SetCursor(CursorType cursor) {
  cursor_ = cursor;
  ApplyCursor();
}

void GtkWindowHost::ApplyCursor() {
  GdkWindow* gdkWindow = widget_ ? gtk_widget_get_window(widget_.get()) : nullptr;
  if (!gdkWindow) return;
  const int index = static_cast<int>(cursor_);
  if (!cursors_[index]) {
    static const char* const kNames[] = {"default", "pointer", "text"};
    static const GdkCursorType kFallbacks[] = {GDK_LEFT_PTR, GDK_HAND2, GDK_XTERM};
    GdkDisplay* display = gdk_window_get_display(gdkWindow);
    GdkCursor* c = gdk_cursor_new_from_name(display, kNames[index]);
    if (!c) c = gdk_cursor_new_for_display(display, kFallbacks[index]);
    cursors_[index].reset(c);
  }
  gdk_window_set_cursor(gdkWindow, cursors_[index].get());
}

void GtkWindowHost::ShowToolTip(const std::wstring& text, const Rect& anchor) {
  // A disabled window (a modal popup is open) shows no tooltips, even when
  // the core re-evaluates the hot control after a click.
  if (!widget_ || text.empty() || !enabled_) {
    toolTip_.Hide();
    return;
  }
  int x = bounds_.left + inset_, y = bounds_.top + inset_;
  if (GdkWindow* gdkWindow = gtk_widget_get_window(widget_.get()))
    gdk_window_get_origin(gdkWindow, &x, &y);
  toolTip_.Show(GTK_WINDOW(widget_.get()), text,
                RectFromXYWH(x + anchor.left - inset_, y + anchor.top - inset_, anchor.Width(),
                             anchor.Height()));
}

void GtkWindowHost::BeginMoveDrag(Point) {
  // The window manager moves the window from here on; it also receives the
  // button release, so the core sees no up event for this press.
  if (widget_)
    gtk_window_begin_move_drag(GTK_WINDOW(widget_.get()), GDK_BUTTON_PRIMARY,
                               static_cast<int>(pressRootX_), static_cast<int>(pressRootY_),
                               pressTime_);
}

void GtkWindowHost::Show(bool show, bool activate) {
  if (!widget_) return;
  GtkWindow* gw = GTK_WINDOW(widget_.get());
  if (!show) {
    gtk_widget_hide(widget_.get());
    return;
  }
  gtk_window_set_focus_on_map(gw, activate);
  gtk_widget_show(widget_.get());
  if (activate) gtk_window_present(gw);
}

void GtkWindowHost::Enable(bool enable) {
  enabled_ = enable;
  if (!widget_) return;
  if (!enable) ShowToolTip(std::wstring(), Rect{});
  gtk_widget_set_sensitive(widget_.get(), enable);
}

void GtkWindowHost::Focus() {
  if (widget_ && gtk_widget_get_visible(widget_.get())) gtk_window_present(GTK_WINDOW(widget_.get()));
}

void GtkWindowHost::SetBounds(const Rect& r) {
  bounds_ = r;
  if (widget_) {
    GtkWindow* gw = GTK_WINDOW(widget_.get());
    const int width = std::max(1, r.Width() - 2 * inset_);
    const int height = std::max(1, r.Height() - 2 * inset_);
    gtk_window_move(gw, r.left + inset_, r.top + inset_);
    gtk_widget_set_size_request(widget_.get(), width, height);
    gtk_window_resize(gw, width, height);
  }
  window_.OnResized({r.Width(), r.Height()});
}

Rect GtkWindowHost::Bounds() const { return bounds_; }

Rect GtkWindowHost::WorkArea() const {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = nullptr;
  // The owner's monitor when there is an owner on screen, else our own.
  GtkWindow* around = NativeWindowOf(window_.Owner());
  if (!around || !gtk_widget_get_mapped(GTK_WIDGET(around))) around = NativeWindow();
  GdkWindow* gdkWindow = around ? gtk_widget_get_window(GTK_WIDGET(around)) : nullptr;
  if (gdkWindow && gdk_window_is_visible(gdkWindow))
    monitor = gdk_display_get_monitor_at_window(display, gdkWindow);
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return {0, 0, 1024, 768};
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  return RectFromXYWH(area.x, area.y, area.width, area.height);
}

void GtkWindowHost::SetTitle(const std::wstring& title) {
  if (widget_) gtk_window_set_title(GTK_WINDOW(widget_.get()), WideToUtf8(title).c_str());
}

void GtkWindowHost::SetIcon(int) {
  // Linux has one program icon; the resource number is a Windows notion.
  if (widget_ && icon_) gtk_window_set_icon(GTK_WINDOW(widget_.get()), icon_.get());
}

void GtkWindowHost::SendSystemCommand(SystemCommand command) {
  if (!widget_) return;
  GtkWindow* gw = GTK_WINDOW(widget_.get());
  switch (command) {
    case SystemCommand::kMinimize: gtk_window_iconify(gw); break;
    case SystemCommand::kMaximize: gtk_window_maximize(gw); break;
    case SystemCommand::kRestore:
      gtk_window_deiconify(gw);
      gtk_window_unmaximize(gw);
      break;
    case SystemCommand::kClose: window_.OnCloseRequest(); break;
  }
}

void GtkWindowHost::PostDelayed(Task task, int delayMs) { PostUiTask(std::move(task), delayMs); }

void GtkWindowHost::Destroy() {
  if (destroyed_ || !widget_) return;
  accessible_->Detach();
  GObjectPtr<GtkWidget> widget = std::move(widget_);
  g_signal_handlers_disconnect_by_data(widget.get(), this);
  toolTip_.Hide();
  gtk_widget_destroy(widget.get());
  FinishDestroy();
}

void GtkWindowHost::FinishDestroy() {
  destroyed_ = true;
  window_.OnDestroyed();
  // The last message comes from a later turn of the loop; it usually
  // deletes the Window and this host with it.
  PostUiTask(BindWeak(weakFactory_.GetWeakPtr(),
                      [](GtkWindowHost& host) { host.window_.OnFinalMessage(); }),
             0);
}

gboolean GtkWindowHost::OnDraw(GtkWidget*, cairo_t* cr, gpointer self) {
  GtkWindowHost* host = Self(self);
  // The shadow margin is see-through only where a compositor blends it;
  // without one the window starts inside it, over an opaque base for the
  // skin's rounded corners.
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  if (host->inset_ == 0)
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
  else
    cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_restore(cr);
  DrawList ops;
  host->window_.Paint(ops);
  cairo_translate(cr, -host->inset_, -host->inset_);
  CairoPainter painter(cr);
  Replay(ops, painter);
  return TRUE;
}

gboolean GtkWindowHost::OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self) {
  GtkWindowHost* host = Self(self);
  if (host->enabled_) host->window_.OnMouseMove(EventPoint(event->x, event->y, host->inset_));
  return TRUE;
}

gboolean GtkWindowHost::OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self) {
  GtkWindowHost* host = Self(self);
  // A double click arrives as press, release, press, 2BUTTON_PRESS; the
  // second plain press is the one the core needs.
  if (!host->enabled_ || event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY)
    return TRUE;
  host->pressRootX_ = event->x_root;
  host->pressRootY_ = event->y_root;
  host->pressTime_ = event->time;
  host->window_.OnMouseDown(EventPoint(event->x, event->y, host->inset_));
  return TRUE;
}

gboolean GtkWindowHost::OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer self) {
  GtkWindowHost* host = Self(self);
  if (event->button == GDK_BUTTON_PRIMARY)
    host->window_.OnMouseUp(EventPoint(event->x, event->y, host->inset_));
  return TRUE;
}

gboolean GtkWindowHost::OnLeave(GtkWidget*, GdkEventCrossing* event, gpointer self) {
  // Also while disabled: a popup opened over a hot button must not leave
  // it looking hot.
  if (event->detail != GDK_NOTIFY_INFERIOR) Self(self)->window_.OnMouseLeave();
  return FALSE;
}

gboolean GtkWindowHost::OnScroll(GtkWidget*, GdkEventScroll* event, gpointer self) {
  GtkWindowHost* host = Self(self);
  if (!host->enabled_) return TRUE;
  int delta = 0;
  if (event->direction == GDK_SCROLL_UP) delta = kWheelNotch;
  else if (event->direction == GDK_SCROLL_DOWN) delta = -kWheelNotch;
  else if (event->direction == GDK_SCROLL_SMOOTH) delta = static_cast<int>(-event->delta_y * kWheelNotch);
  if (delta != 0)
    host->window_.OnMouseWheel(EventPoint(event->x, event->y, host->inset_), delta);
  return TRUE;
}

gboolean GtkWindowHost::OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self) {
  GtkWindowHost* host = Self(self);
  if (!host->enabled_) return TRUE;
  // Shift+Tab arrives as ISO_Left_Tab on most keymaps, with Shift held.
  const bool shift = (event->state & GDK_SHIFT_MASK) != 0 || event->keyval == GDK_KEY_ISO_Left_Tab;
  return host->window_.OnKeyDown(KeyFromGdk(event->keyval), shift) ? TRUE : FALSE;
}

gboolean GtkWindowHost::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
  // The window manager asks (Alt+F4, title-bar cross, taskbar): the window
  // decides, exactly as with the Win32 close message. A disabled window
  // has a modal popup open and refuses.
  GtkWindowHost* host = Self(self);
  if (host->enabled_) host->window_.OnCloseRequest();
  return TRUE;
}

gboolean GtkWindowHost::OnConfigure(GtkWidget* w, GdkEventConfigure*, gpointer self) {
  // The window manager may have moved us (a caption drag); the size stays
  // the one the core asked for, since the window cannot be resized. Before
  // the first map the window still sits where it was realized, so only
  // positions of a mapped window count.
  if (gtk_widget_get_mapped(w)) Self(self)->UpdatePosition();
  return FALSE;
}

gboolean GtkWindowHost::OnMap(GtkWidget*, GdkEvent*, gpointer self) {
  // The window manager has placed the window by now.
  Self(self)->UpdatePosition();
  return FALSE;
}

void GtkWindowHost::UpdatePosition() {
  GdkWindow* gdkWindow = widget_ ? gtk_widget_get_window(widget_.get()) : nullptr;
  if (!gdkWindow) return;
  int x = 0, y = 0;
  gdk_window_get_origin(gdkWindow, &x, &y);
  bounds_ = RectFromXYWH(x - inset_, y - inset_, bounds_.Width(), bounds_.Height());
}

gboolean GtkWindowHost::OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  Self(self)->minimized_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  return FALSE;
}

void GtkWindowHost::OnScaleChanged(GObject* object, GParamSpec*, gpointer self) {
  // Moved to a screen with another scale factor: GTK keeps the logical
  // size and hands the draw handler a context with the new scale.
  Self(self)->window_.SetScale(gtk_widget_get_scale_factor(GTK_WIDGET(object)));
}

void GtkWindowHost::OnWidgetDestroyed(GtkWidget* w, gpointer self) {
  // Destroyed from outside (the X window went away): same path as Destroy.
  GtkWindowHost* host = Self(self);
  if (host->destroyed_) return;
  host->accessible_->Detach();
  g_signal_handlers_disconnect_by_data(w, host);
  host->toolTip_.Hide();
  host->widget_.reset();
  host->FinishDestroy();
}

std::unique_ptr<WindowHost> GtkWindowHostFactory::CreateHost(Window& window, Window* owner,
                                                             const WindowCreateParams&) {
  return std::make_unique<GtkWindowHost>(window, NativeWindowOf(owner), icon_);
}

GtkWindow* NativeWindowOf(const Window* window) {
  if (!window) return nullptr;
  auto* host = dynamic_cast<GtkWindowHost*>(window->Host());
  return host ? host->NativeWindow() : nullptr;
}

}  // namespace tk
