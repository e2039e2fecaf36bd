// UTF-8 and code page 936 conversions through the system's converters, and the
// fixed-point formatting of doubles.
#include "sys/text.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

#include "sys/fixed_format.h"

namespace {

constexpr UINT kCp936 = 936;

// Converts one code page 936 character (one or two bytes); false when the
// system has no mapping for it.
bool ConvertCp936Char(const char* s, int length, std::wstring& out) {
  wchar_t buffer[4];
  int n = MultiByteToWideChar(kCp936, MB_ERR_INVALID_CHARS, s, length, buffer, 4);
  if (n <= 0) return false;
  out.append(buffer, n);
  return true;
}

}  // namespace

std::wstring Utf8ToWide(const std::string& utf8) {
  int length = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  if (length <= 0) return {};
  std::vector<wchar_t> buffer(static_cast<std::size_t>(length) + 1, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, buffer.data(), length);
  return std::wstring(buffer.data());
}

std::string WideToUtf8(const std::wstring& wide) {
  int length = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::vector<char> buffer(static_cast<std::size_t>(length) + 1, '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, buffer.data(), length, nullptr, nullptr);
  return std::string(buffer.data());
}

std::wstring Cp936ToWide(const std::string& cp936) {
  // Character by character, so that the result stops at the first byte
  // sequence the code page does not define instead of substituting it.
  const char* s = cp936.c_str();
  std::size_t size = std::strlen(s);
  std::wstring result;
  for (std::size_t i = 0; i < size;) {
    int length = IsDBCSLeadByteEx(kCp936, static_cast<BYTE>(s[i])) ? 2 : 1;
    if (i + static_cast<std::size_t>(length) > size) break;
    if (!ConvertCp936Char(s + i, length, result)) break;
    i += static_cast<std::size_t>(length);
  }
  return result;
}

std::string WideToCp936(const std::wstring& wide) {
  // Character by character with best-fit mapping off: Windows would
  // otherwise put '?' where a character has no code page 936 form.
  const wchar_t* s = wide.c_str();
  std::size_t size = std::wcslen(s);
  std::string result;
  for (std::size_t i = 0; i < size;) {
    int length = (IS_HIGH_SURROGATE(s[i]) && i + 1 < size && IS_LOW_SURROGATE(s[i + 1])) ? 2 : 1;
    char buffer[8];
    BOOL used_default = FALSE;
    int n = WideCharToMultiByte(kCp936, WC_NO_BEST_FIT_CHARS, s + i, length, buffer, sizeof buffer,
                                nullptr, &used_default);
    if (n <= 0 || used_default) break;
    result.append(buffer, n);
    i += static_cast<std::size_t>(length);
  }
  return result;
}

int FormatFixed(double value, int precision, char* out, std::size_t size) {
  // The C library's own _snprintf, not the C++ runtime's replacement printf
  // that snprintf names here: that one brings its own float formatting into
  // the executable. _snprintf returns -1 when the text does not fit.
  int written = _snprintf(out, size, "%.*f", precision, value);
  return written < 0 || static_cast<std::size_t>(written) >= size ? -1 : written;
}
