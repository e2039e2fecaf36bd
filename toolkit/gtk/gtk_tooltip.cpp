/*
 * Show stores the text and anchor and starts a one-shot timer; when it fires, OnDelay calls Popup,
 * which places and shows the window. The window is built at the first popup, then hidden and
 * reused. Show begins with Hide, so at most one timer is pending, and timer_ is nonzero only while
 * one is.
 */
#include "toolkit/gtk/gtk_tooltip.h"

#include <algorithm>

#include "sys/text.h"

namespace tk {

namespace {

// How long the pointer rests on a control before its tooltip appears.
constexpr guint kHoverDelayMs = 500;
constexpr int kGap = 4;

}  // namespace

GtkToolTip::~GtkToolTip() {
  if (timer_) g_source_remove(timer_);
  if (window_) gtk_widget_destroy(window_.get());
}

void GtkToolTip::Show(GtkWindow* parent, const std::wstring& text, const Rect& screenAnchor) {
  Hide();
  if (text.empty() || !parent) return;
  // Kept without a reference, so Hide must run before the parent is destroyed.
  parent_ = parent;
  text_ = WideToUtf8(text);
  anchor_ = screenAnchor;
  timer_ = g_timeout_add(kHoverDelayMs, OnDelay, this);
}

void GtkToolTip::Hide() {
  if (timer_) {
    g_source_remove(timer_);
    timer_ = 0;
  }
  if (window_) gtk_widget_hide(window_.get());
}

gboolean GtkToolTip::OnDelay(gpointer self) {
  auto* tip = static_cast<GtkToolTip*>(self);
  // The source ends with this call; a stale id would make a later Hide remove a source that no
  // longer exists.
  tip->timer_ = 0;
  tip->Popup();
  return G_SOURCE_REMOVE;
}

void GtkToolTip::Popup() {
  if (!window_) {
    window_ = RefGObject(gtk_window_new(GTK_WINDOW_POPUP));
    gtk_window_set_type_hint(GTK_WINDOW(window_.get()), GDK_WINDOW_TYPE_HINT_TOOLTIP);
    gtk_style_context_add_class(gtk_widget_get_style_context(window_.get()),
                                GTK_STYLE_CLASS_TOOLTIP);
    label_ = gtk_label_new(nullptr);
    g_object_set(label_, "margin", 6, nullptr);
    gtk_container_add(GTK_CONTAINER(window_.get()), label_);
    gtk_widget_show(label_);
  }
  GtkWindow* tip = GTK_WINDOW(window_.get());
  gtk_label_set_text(GTK_LABEL(label_), text_.c_str());
  gtk_window_set_transient_for(tip, parent_);
  gtk_window_resize(tip, 1, 1);  // shrink to the new text
  int w = 0, h = 0;
  gtk_widget_get_preferred_width(window_.get(), nullptr, &w);
  gtk_widget_get_preferred_height(window_.get(), nullptr, &h);
  // Below the control, kept on the screen.
  GdkRectangle screen = {0, 0, 1 << 15, 1 << 15};
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(parent_));
  if (GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, anchor_.left, anchor_.top))
    gdk_monitor_get_geometry(monitor, &screen);
  // On a screen spanning 0 to 1920, a tip 200 wide anchored at 1800 moves to 1720; one wider than
  // the screen starts at its left edge.
  int x = std::max(screen.x, std::min(anchor_.left, screen.x + screen.width - w));
  int y = anchor_.bottom + kGap;
  // Without room below, the tip goes above the control, but no higher than the screen's top.
  if (y + h > screen.y + screen.height) y = std::max(screen.y, anchor_.top - kGap - h);
  gtk_window_move(tip, x, y);
  gtk_widget_show(window_.get());
}

}  // namespace tk
