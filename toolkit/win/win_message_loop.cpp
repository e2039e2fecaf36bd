/*
 * Pumps the thread's messages until WM_QUIT or a GetMessage error; a quit requested beforehand
 * skips the loop.
 */
#include "toolkit/win/win_message_loop.h"

#include "toolkit/win/win_sdk.h"

namespace tk::win {

void WinMessageLoop::Run() {
  if (!queue_->QuitRequested()) {
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
  queue_->EndRun();
}

}  // namespace tk::win
