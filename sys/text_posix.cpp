// UTF-8 and code page 936 conversions for Linux, where wchar_t holds UTF-32, and the
// fixed-point formatting of doubles.
#include "sys/text.h"

#include <iconv.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

#include "sys/fixed_format.h"

namespace {

constexpr wchar_t kReplacement = 0xFFFD;

// Length of the valid UTF-8 sequence at `s` (1..4), or 0 when the bytes do
// not start one; `invalid_run` then tells how many bytes form the maximal
// invalid subpart that one U+FFFD replaces.
int DecodeUtf8(const unsigned char* s, std::size_t left, char32_t& out, std::size_t& invalid_run) {
  // Needs at least one byte at `s`. On failure the run is at least 1, so the caller's loop moves
  // forward on bad input too.
  unsigned char b = s[0];
  invalid_run = 1;
  if (b < 0x80) {
    out = b;
    return 1;
  }
  int need;
  char32_t cp;
  // These bounds apply to the second byte only. They shut out overlong forms (after E0 and F0),
  // surrogates (after ED) and values above U+10FFFF (after F4).
  unsigned char lo = 0x80, hi = 0xBF;
  // C0 and C1 could only start overlong forms, so they fall through to the invalid case, as do
  // stray continuation bytes.
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    cp = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    cp = b & 0x07;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (int i = 1; i <= need; ++i) {
    if (static_cast<std::size_t>(i) >= left) return 0;
    unsigned char c = s[i];
    unsigned char min = i == 1 ? lo : 0x80, max = i == 1 ? hi : 0xBF;
    // The offending byte stays out of the run and is decoded next: E2 82 41 gives one U+FFFD and
    // then 'A'.
    if (c < min || c > max) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (c & 0x3F);
    invalid_run = static_cast<std::size_t>(i) + 1;
  }
  out = cp;
  return need + 1;
}

// Runs iconv over the whole input and keeps what was converted before the
// first character it could not convert.
std::string IconvConvert(const char* to, const char* from, const char* data, std::size_t size) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  // Cannot run out for the two conversions used here: a CP936 byte yields at most one 4-byte
  // wchar_t, and the other direction shrinks the text.
  std::vector<char> out(size * 4 + 16);
  char* in_ptr = const_cast<char*>(data);
  std::size_t in_left = size;
  char* out_ptr = out.data();
  std::size_t out_left = out.size();
  iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);  // stops at EILSEQ/EINVAL
  // A call without input writes out whatever the converter still holds back. The count of unused
  // bytes then gives the length of the result.
  iconv(cd, nullptr, nullptr, &out_ptr, &out_left);
  iconv_close(cd);
  return std::string(out.data(), out.size() - out_left);
}

}  // namespace

std::wstring Utf8ToWide(const std::string& utf8) {
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.c_str());
  std::size_t size = std::strlen(utf8.c_str());
  std::wstring result;
  // Enough for the worst case, since each step uses one byte or more and adds one unit.
  result.reserve(size);
  for (std::size_t i = 0; i < size;) {
    char32_t cp = 0;
    std::size_t invalid_run = 1;
    int used = DecodeUtf8(s + i, size - i, cp, invalid_run);
    if (used > 0) {
      result.push_back(static_cast<wchar_t>(cp));
      i += static_cast<std::size_t>(used);
    } else {
      result.push_back(kReplacement);
      i += invalid_run;
    }
  }
  return result;
}

std::string WideToUtf8(const std::wstring& wide) {
  std::string result;
  for (wchar_t w : wide) {
    if (w == 0) break;
    auto cp = static_cast<char32_t>(w);
    // A negative wchar_t turns into a huge char32_t and is caught here too. The replacement is
    // then encoded like other characters, as EF BF BD.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
      result.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      // U+00E9 becomes C3 A9: the upper bits 3 go into the lead byte, the low six bits 0x29 into
      // the second.
      result.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      result.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      result.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      result.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      result.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      result.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      result.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      result.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      result.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return result;
}

std::wstring Cp936ToWide(const std::string& cp936) {
  std::size_t size = std::strlen(cp936.c_str());
  std::string bytes = IconvConvert("WCHAR_T", "CP936", cp936.c_str(), size);
  // IconvConvert counts bytes, so the size is divided here, and WideToCp936 multiplies its units
  // the other way.
  return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
}

std::string WideToCp936(const std::wstring& wide) {
  std::size_t units = std::wcslen(wide.c_str());
  return IconvConvert("CP936", "WCHAR_T", reinterpret_cast<const char*>(wide.c_str()),
                      units * sizeof(wchar_t));
}

// Returns the length and writes no NUL, so callers must use the count: 3.14159 with precision 2
// writes "3.14" and returns 4. Text that does not fit gives -1. to_chars ignores the locale, so
// the decimal point is always '.'.
int FormatFixed(double value, int precision, char* out, std::size_t size) {
  auto result = std::to_chars(out, out + size, value, std::chars_format::fixed, precision);
  if (result.ec != std::errc()) return -1;
  return static_cast<int>(result.ptr - out);
}
