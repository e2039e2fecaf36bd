// What assistive technologies (screen readers, UI automation) learn about a
// window's controls, in platform-free terms. Every control answers a role,
// a name, states and whether it has a default action (control.h); the
// window lists them (Window::AccessibleControls) and reports changes to an
// AccessibilityObserver, which a host turns into ATK or MSAA objects and
// events.
//
// Thread: UI thread only.
#pragma once

namespace tk {

class Control;

enum class AccessibleRole {
  kNone,         // not exposed (containers, unnamed pictures)
  kWindow,       // a top-level window
  kDialog,       // a window opened over its owner
  kPushButton,
  kCheckBox,
  kLink,
  kLabel,
  kProgressBar,
  kText,         // a read-only text box
};

// Bits of Control::AccessibleStates.
enum AccessibleState : unsigned {
  kAccessibleFocusable = 1u << 0,
  kAccessibleFocused = 1u << 1,
  kAccessibleCheckable = 1u << 2,
  kAccessibleChecked = 1u << 3,
  kAccessibleDisabled = 1u << 4,
  kAccessibleInvisible = 1u << 5,  // hidden itself or inside a hidden container
  kAccessibleReadOnly = 1u << 6,
  kAccessibleMultiLine = 1u << 7,
};

enum class AccessibleEvent {
  kFocus,           // the control took the keyboard focus
  kStateChanged,    // checked or enabled changed
  kShowingChanged,  // shown or hidden (a page change reports every control on both pages)
  kNameChanged,     // its text changed
  kValueChanged,    // a progress value or a text box's text changed
};

class AccessibilityObserver {
 public:
  // `control` is null for the window itself.
  virtual void OnAccessibleEvent(Control* control, AccessibleEvent event) = 0;

 protected:
  ~AccessibilityObserver() = default;
};

}  // namespace tk
