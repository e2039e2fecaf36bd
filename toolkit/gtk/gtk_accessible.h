// Publishes a toolkit window's accessible tree through ATK, so that screen
// readers reach it over AT-SPI. The GTK window is made from a GtkWindow
// subclass whose accessible lists one ATK object per exposed control
// (Window::AccessibleControls) after GTK's own children; each object
// answers role, name, states, position (AtkComponent), the default action
// (AtkAction) and, for a progress bar, its value (AtkValue). The core's
// accessibility events become ATK state, property and value signals.
//
// Thread: UI thread only. Ownership: the host owns the bridge and keeps it
// no longer than its GtkWindow; the bridge owns the ATK objects of the
// controls and makes them defunct when the window goes.
#pragma once

#include <gtk/gtk.h>

#include <vector>

#include "toolkit/core/accessibility.h"

namespace tk {

class Control;
class Window;

// A new top-level GtkWindow whose accessible can carry a bridge.
GtkWidget* NewAccessibleGtkWindow();

class GtkAccessibleBridge final : private AccessibilityObserver {
 public:
  // `widget` comes from NewAccessibleGtkWindow and outlives the bridge.
  GtkAccessibleBridge(Window& window, GtkWidget* widget);
  ~GtkAccessibleBridge();
  GtkAccessibleBridge(const GtkAccessibleBridge&) = delete;
  GtkAccessibleBridge& operator=(const GtkAccessibleBridge&) = delete;

  // The window's controls are going away: every object turns defunct.
  void Detach();

  // For the ATK objects (see the .cpp).
  int Count();
  AtkObject* NodeAt(int index);
  Control* ControlAt(int index) const;
  Window* OwnerWindow() const { return attached_ ? &window_ : nullptr; }
  GtkWidget* Widget() const { return widget_; }
  // How far the GtkWindow lies inside the core's window (see
  // GtkWindowHost): extents are shifted by it.
  void SetInset(int inset) { inset_ = inset; }
  int Inset() const { return inset_; }

 private:
  void OnAccessibleEvent(Control* control, AccessibleEvent event) override;
  void EnsureNodes();
  AtkObject* NodeOf(Control* control) const;

  Window& window_;
  GtkWidget* widget_;
  bool attached_ = true;
  int inset_ = 0;
  std::vector<Control*> controls_;
  std::vector<AtkObject*> nodes_;  // owned references
};

}  // namespace tk
