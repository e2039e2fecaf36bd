// What a control needs from the window it lives in. The Window implements
// it; controls reach skin data, text metrics, timers and focus through it.
#pragma once

#include <memory>
#include <string>

#include "toolkit/base/task.h"
#include "toolkit/core/accessibility.h"
#include "toolkit/core/backend.h"
#include "toolkit/core/events.h"

namespace tk {

class Control;
class GlobalResources;
class TextMetrics;

class ControlSite {
 public:
  virtual GlobalResources& Resources() = 0;
  virtual TextMetrics& Metrics() = 0;
  // An image named in a layout (relative to the window's skin folder);
  // null when the package has no such decodable image.
  virtual std::shared_ptr<const DecodedImage> LoadImage(const std::wstring& name) = 0;
  // Layout or look changed: lay out again and repaint.
  virtual void NeedUpdate() = 0;
  virtual void SetFocusedControl(Control* control) = 0;
  virtual Control* FocusedControl() const = 0;
  // Runs `task` on the UI thread after `delayMs`; the caller binds it to
  // whatever it acts on.
  virtual void PostDelayed(Task task, int delayMs) = 0;
  // Called when an event went through every handler without being stopped.
  virtual void OnUnhandledEvent(const EventArgs& args) = 0;
  // Something assistive technologies track changed on `control`.
  virtual void OnAccessibleEvent(Control* control, AccessibleEvent event) = 0;
  // A control is going away: forget any pointer to it.
  virtual void OnControlRemoved(Control* control) = 0;

 protected:
  ~ControlSite() = default;
};

}  // namespace tk
