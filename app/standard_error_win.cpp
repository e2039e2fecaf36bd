/*
 * Writes text to one of the process's standard handles, as UTF-16 to a console and as the
 * unchanged UTF-8 bytes to anything else.
 */
#include <windows.h>

#include "app/standard_error.h"
#include "sys/text.h"

namespace {

void WriteStandardHandle(DWORD which, const std::string& utf8) {
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0, written = 0;
  // GetConsoleMode succeeds only for a console handle, so a redirection to a file or pipe takes
  // the other branch.
  if (GetConsoleMode(handle, &mode)) {
    std::wstring wide = Utf8ToWide(utf8);
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
  } else {
    WriteFile(handle, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
  }
}

}  // namespace

void WriteStandardError(const std::string& utf8) { WriteStandardHandle(STD_ERROR_HANDLE, utf8); }

void WriteStandardOutput(const std::string& utf8) { WriteStandardHandle(STD_OUTPUT_HANDLE, utf8); }
