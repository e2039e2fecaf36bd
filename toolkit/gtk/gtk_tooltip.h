// The tooltip of one window: a small undecorated popup with the text,
// shown below the control after the pointer has rested on it for a moment
// and hidden as soon as the core asks for an empty tooltip.
//
// Thread: UI thread only. Ownership: owns its popup window and its pending
// timer; both go with the object.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "toolkit/core/geometry.h"
#include "toolkit/gtk/gobject_ptr.h"

namespace tk {

class GtkToolTip {
 public:
  GtkToolTip() = default;
  ~GtkToolTip();
  GtkToolTip(const GtkToolTip&) = delete;
  GtkToolTip& operator=(const GtkToolTip&) = delete;

  // Shows `text` for the control at `screenAnchor` (screen pixels) after
  // the hover delay, above `parent`; replaces any tooltip shown before.
  void Show(GtkWindow* parent, const std::wstring& text, const Rect& screenAnchor);
  void Hide();

 private:
  static gboolean OnDelay(gpointer self);
  void Popup();

  GObjectPtr<GtkWidget> window_;
  GtkWidget* label_ = nullptr;  // owned by window_
  guint timer_ = 0;
  GtkWindow* parent_ = nullptr;
  std::string text_;
  Rect anchor_;
};

}  // namespace tk
