// Shows toolkit errors in a modal message box (MessageBoxW, OK button,
// error icon) with the title the toolkit gives ("Duilib").
//
// Thread: UI thread; blocks in a nested message loop until dismissed.
#pragma once

#include "toolkit/core/backend.h"

namespace tk::win {

class MessageBoxErrorReporter : public ErrorReporter {
 public:
  void ReportError(const std::wstring& title, const std::wstring& text) override;
};

}  // namespace tk::win
