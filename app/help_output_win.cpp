/*
 * Shows the help in a message box, or on standard output for a silent run.
 */
#include <windows.h>

#include "app/help_output.h"
#include "app/standard_error.h"
#include "product/profile.h"
#include "sys/text.h"

void ShowHelp(const std::string& utf8, bool window) {
  if (!window) {
    WriteStandardOutput(utf8);
    return;
  }
  // The window's own title: "<name> -安装程序".
  const std::wstring title = FormatWideText(L"%s -\u5b89\u88c5\u7a0b\u5e8f", kDisplayName);
  // The box has no owner, because help is answered before a window exists.
  MessageBoxW(nullptr, Utf8ToWide(utf8).c_str(), title.c_str(), MB_OK | MB_ICONINFORMATION);
}
