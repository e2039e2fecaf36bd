#include "sys/path.h"

#include <windows.h>

extern const wchar_t kPathSeparator[] = L"\\";
extern const wchar_t kPathSeparatorChar = L'\\';
extern const wchar_t kPathSeparators[] = L"\\/";

bool IsPathSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

bool IsAbsolutePath(const std::wstring& path) {
  auto slash = IsPathSeparator;
  bool letter = path.size() >= 3 && ((path[0] >= L'A' && path[0] <= L'Z') ||
                                     (path[0] >= L'a' && path[0] <= L'z'));
  if (letter && path[1] == L':' && slash(path[2])) return true;
  return path.size() >= 3 && slash(path[0]) && slash(path[1]) && !slash(path[2]);
}

std::wstring AbsolutePath(const std::wstring& path) {
  if (path.empty() || IsAbsolutePath(path)) return path;
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), &full[0],
                                    nullptr);
    if (length == 0) return path;
    // On success `length` leaves out the null, so it is below the buffer size; otherwise the loop
    // tries again with the size needed.
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);  // too small: `length` counts the terminating null
  }
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && lstrcmpiW(a.c_str(), b.c_str()) == 0;
}
