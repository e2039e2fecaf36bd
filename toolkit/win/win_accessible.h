// Publishes a toolkit window's accessible tree to MSAA clients (screen
// readers, UI Automation's MSAA proxy): the host answers WM_GETOBJECT for
// the client area with an IAccessible of ours whose children are simple
// elements, one per exposed control (Window::AccessibleControls), child id
// = position + 1. The core's accessibility events become WinEvents.
//
// oleacc.dll and oleaut32.dll are system libraries the installer does not
// import: they are loaded from the system folder on the first WM_GETOBJECT
// and stay loaded for the life of the process, since clients may still hold
// marshalled references to our object after the window has gone.
//
// Thread: UI thread only (the object lives in the UI thread's apartment).
// Ownership: the host owns the bridge; the bridge holds one reference on
// the COM object, and Detach (the window is going) makes the object answer
// "disconnected" to everyone who still holds it.
#pragma once

#include "toolkit/win/win_sdk.h"

#include <memory>

#include "toolkit/core/accessibility.h"
#include "toolkit/win/win_handles.h"

namespace tk {
class Window;
}

namespace tk::win {

class AccessibleObject;

class WinAccessibleBridge : private AccessibilityObserver {
 public:
  WinAccessibleBridge(Window& window, HWND hwnd);
  ~WinAccessibleBridge();
  WinAccessibleBridge(const WinAccessibleBridge&) = delete;
  WinAccessibleBridge& operator=(const WinAccessibleBridge&) = delete;

  // WM_GETOBJECT: true with `result` set when the request is for our
  // client-area object.
  bool OnGetObject(WPARAM wparam, LPARAM lparam, LRESULT& result);
  // The window's controls are going away.
  void Detach();

 private:
  void OnAccessibleEvent(Control* control, AccessibleEvent event) override;

  Window* window_;
  HWND hwnd_;
  AccessibleObject* object_ = nullptr;  // one reference, made on first request
  // Marshalling the object to a client needs COM on the UI thread; held
  // from the first request until the window goes.
  std::unique_ptr<ComScope> com_;
};

}  // namespace tk::win
