// A window backend as the program sees it: what it starts, the services
// the Toolkit needs, the UI thread's loop, and the host services that are
// not windows (the folder picker). Implemented by toolkit/gtk (Linux) and
// toolkit/win (Windows); exactly one of them is linked into the program,
// and it defines CreatePlatform.
//
// Thread: the UI thread, except MessageLoop's posting calls.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "toolkit/base/message_loop.h"
#include "toolkit/core/toolkit.h"

namespace tk {

class Window;

class Platform {
 public:
  virtual ~Platform() = default;

  // Connects to the display and starts the graphics library. False when
  // there is no display to show windows on; the backend has then said so
  // on standard error.
  virtual bool Initialize() = 0;
  // The services a Toolkit is made with; valid until Shutdown.
  virtual ToolkitServices Services() = 0;
  // The loop of the UI thread: window messages plus posted and delayed
  // tasks. Posting is safe from any thread and wakes the loop.
  virtual std::unique_ptr<MessageLoop> CreateUiLoop() = 0;
  // The system's folder chooser, modal to `owner`, with `title`. The chosen
  // folder without a trailing separator, or nothing when cancelled.
  virtual std::optional<std::wstring> PickFolder(Window* owner, const std::wstring& title) = 0;
  // Stops the graphics library; no window may exist any more.
  virtual void Shutdown() = 0;
};

std::unique_ptr<Platform> CreatePlatform();

}  // namespace tk
