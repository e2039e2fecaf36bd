/*
 * Shows the error in a message box without an owner window and returns once it is dismissed.
 */
#include "toolkit/win/message_box_error_reporter.h"

#include "toolkit/win/win_sdk.h"

namespace tk::win {

void MessageBoxErrorReporter::ReportError(const std::wstring& title, const std::wstring& text) {
  ::MessageBoxW(nullptr, text.c_str(), title.empty() ? L"Duilib" : title.c_str(),
                MB_OK | MB_ICONERROR);
}

}  // namespace tk::win
