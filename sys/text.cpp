// The platform-neutral half of text.h: the formatter, lower-casing and
// replace-all. The conversions live in text_win.cpp / text_posix.cpp.
#include "sys/text.h"

#include "sys/fixed_format.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <vector>

namespace {

// Both sizes include the terminating NUL, so the longest output is one unit less than kMaxUnits.
constexpr std::size_t kStackUnits = 1024;
constexpr std::size_t kMaxUnits = std::size_t{1} << 25;  // 33,554,432

// Appends units to a bounded buffer while counting every unit the output
// needs, as vsnprintf does.
template <typename Char>
class Sink {
 public:
  Sink(Char* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {}
  // Keeps the last unit free for Terminate but counts on past the end: with a capacity of 4,
  // "hello" stores "hel" and length() is 5. That count tells FormatGrowing how large a buffer to
  // take.
  void Put(Char c) {
    if (length_ + 1 < capacity_) buffer_[length_] = c;
    ++length_;
  }
  void Repeat(Char c, long count) {
    for (long i = 0; i < count; ++i) Put(c);
  }
  std::size_t length() const { return length_; }
  void Terminate() {
    if (capacity_ > 0) buffer_[length_ < capacity_ ? length_ : capacity_ - 1] = Char(0);
  }

 private:
  Char* buffer_;
  std::size_t capacity_;
  std::size_t length_ = 0;
};

// One parsed conversion. A precision of -1 means none was given, which differs from 0: "%s" prints
// the whole string, "%.0s" nothing.
struct Conversion {
  bool left = false;
  bool zero = false;
  bool plus = false;
  bool space = false;
  long width = 0;
  long precision = -1;
  int longs = 0;  // number of 'l' modifiers
};

// Zeros go between the sign and the digits: "%06d" with -42 puts '-', three zeros and "42", giving
// "-00042". Left alignment overrides the zero flag, and text that is not numeric is padded with
// spaces only.
template <typename Char>
void PutPadded(Sink<Char>& out, const Conversion& conv, const char* text, std::size_t length,
               bool numeric) {
  long pad = conv.width > static_cast<long>(length) ? conv.width - static_cast<long>(length) : 0;
  if (!conv.left && !(conv.zero && numeric)) out.Repeat(Char(' '), pad);
  std::size_t start = 0;
  if (numeric && conv.zero && !conv.left && length > 0 &&
      (text[0] == '-' || text[0] == '+' || text[0] == ' ')) {
    out.Put(Char(text[0]));
    start = 1;
  }
  if (!conv.left && conv.zero && numeric) out.Repeat(Char('0'), pad);
  for (std::size_t i = start; i < length; ++i) out.Put(Char(static_cast<unsigned char>(text[i])));
  if (conv.left) out.Repeat(Char(' '), pad);
}

template <typename Char>
void PutInteger(Sink<Char>& out, const Conversion& conv, bool negative, std::uint64_t magnitude,
                int base, bool upper) {
  char digits[32];
  auto result = std::to_chars(digits, digits + sizeof digits, magnitude, base);
  std::size_t count = static_cast<std::size_t>(result.ptr - digits);
  // to_chars writes hexadecimal digits in lower case; 32 is the ASCII distance to the capitals.
  if (upper) {
    for (std::size_t i = 0; i < count; ++i)
      if (digits[i] >= 'a' && digits[i] <= 'f') digits[i] = static_cast<char>(digits[i] - 32);
  }
  char text[48];
  std::size_t length = 0;
  if (negative) text[length++] = '-';
  else if (conv.plus) text[length++] = '+';
  else if (conv.space) text[length++] = ' ';
  // A precision gives the minimum number of digits.
  for (long i = static_cast<long>(count); i < conv.precision && length < 40; ++i) text[length++] = '0';
  std::memcpy(text + length, digits, count);
  length += count;
  Conversion padded = conv;
  // As in C, a precision turns zero padding off: "%06.3d" with 42 gives three spaces and "042".
  if (conv.precision >= 0) padded.zero = false;
  PutPadded(out, padded, text, length, true);
}

template <typename Char>
void PutDouble(Sink<Char>& out, const Conversion& conv, double value) {
  int precision = conv.precision < 0 ? 6 : static_cast<int>(conv.precision);
  if (precision > 60) precision = 60;
  // Room for the longest case: a sign, the 309 integer digits of the largest double, the point and
  // 60 decimals make 371 characters. Raising the precision cap means enlarging this too.
  char text[400];
  std::size_t length = 0;
  // signbit catches negative zero, which does not compare below 0. FormatFixed gets only the
  // magnitude, so the sign and the '+' and ' ' flags are settled here.
  bool negative = value < 0 || (value == 0 && std::signbit(value));
  double magnitude = negative ? -value : value;
  if (negative) text[length++] = '-';
  else if (conv.plus) text[length++] = '+';
  else if (conv.space) text[length++] = ' ';
  int written = FormatFixed(magnitude, precision, text + length, sizeof text - length);
  if (written < 0) return;
  length += static_cast<std::size_t>(written);
  PutPadded(out, conv, text, length, true);
}

// The limit is tested before the unit is read, so a string printed with a precision needs no
// terminating NUL within that many units. A negative limit means none.
template <typename Char>
std::size_t StringLength(const Char* s, long limit) {
  std::size_t n = 0;
  while ((limit < 0 || static_cast<long>(n) < limit) && s[n]) ++n;
  return n;
}

// Formats into `buffer` of `capacity` units; returns the length the whole
// output needs, or -1 for a format it does not understand.
template <typename Char>
long FormatInto(Char* buffer, std::size_t capacity, const Char* format, va_list args) {
  Sink<Char> out(buffer, capacity);
  for (const Char* p = format; *p; ++p) {
    if (*p != Char('%')) {
      out.Put(*p);
      continue;
    }
    ++p;
    Conversion conv;
    // Flags may come in any order or repeat. A leading '0' is taken here, so in "%05d" the width
    // that follows is 5.
    for (;; ++p) {
      if (*p == Char('-')) conv.left = true;
      else if (*p == Char('0')) conv.zero = true;
      else if (*p == Char('+')) conv.plus = true;
      else if (*p == Char(' ')) conv.space = true;
      else break;
    }
    if (*p == Char('*')) {
      conv.width = va_arg(args, int);
      // A negative '*' width means left alignment, as in C: -8 becomes the '-' flag and width 8.
      if (conv.width < 0) {
        conv.left = true;
        conv.width = -conv.width;
      }
      ++p;
    } else {
      while (*p >= Char('0') && *p <= Char('9')) conv.width = conv.width * 10 + (*p++ - Char('0'));
    }
    if (*p == Char('.')) {
      ++p;
      // A '.' without digits means precision 0. A negative '*' precision stays negative, which the
      // Put functions and StringLength read as none given.
      conv.precision = 0;
      if (*p == Char('*')) {
        conv.precision = va_arg(args, int);
        ++p;
      } else {
        while (*p >= Char('0') && *p <= Char('9'))
          conv.precision = conv.precision * 10 + (*p++ - Char('0'));
      }
    }
    while (*p == Char('l')) {
      ++conv.longs;
      ++p;
    }
    if (*p == Char('z')) {
      conv.longs = 2;
      ++p;
    }
    switch (*p) {
      case Char('%'):
        out.Put(Char('%'));
        break;
      case Char('c'): {
        // Both char and wchar_t reach a variadic function as int or in a form read as int, so int
        // is the type to fetch.
        Char c = static_cast<Char>(va_arg(args, int));
        Conversion s = conv;
        s.zero = false;
        long pad = s.width > 1 ? s.width - 1 : 0;
        if (!s.left) out.Repeat(Char(' '), pad);
        out.Put(c);
        if (s.left) out.Repeat(Char(' '), pad);
        break;
      }
      case Char('s'): {
        const Char* s = va_arg(args, const Char*);
        // Spelled unit by unit because a string literal would fix the character type, and this
        // template serves both narrow and wide text.
        static const Char kNull[] = {Char('('), Char('n'), Char('u'), Char('l'), Char('l'),
                                     Char(')'), Char(0)};
        if (!s) s = kNull;
        std::size_t length = StringLength(s, conv.precision);
        long pad = conv.width > static_cast<long>(length) ? conv.width - static_cast<long>(length) : 0;
        if (!conv.left) out.Repeat(Char(' '), pad);
        for (std::size_t i = 0; i < length; ++i) out.Put(s[i]);
        if (conv.left) out.Repeat(Char(' '), pad);
        break;
      }
      case Char('d'):
      case Char('i'): {
        // The type fetched must match what the caller passed, since va_arg cannot check it; a
        // mismatch would also spoil the arguments after it.
        long long v = conv.longs >= 2 ? va_arg(args, long long)
                      : conv.longs == 1 ? va_arg(args, long)
                                        : va_arg(args, int);
        // Negated as unsigned, because the lowest long long has no positive counterpart:
        // -9223372036854775808 gives magnitude 9223372036854775808 without signed overflow.
        std::uint64_t magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
        PutInteger(out, conv, v < 0, magnitude, 10, false);
        break;
      }
      case Char('u'):
      case Char('x'):
      case Char('X'): {
        unsigned long long v = conv.longs >= 2 ? va_arg(args, unsigned long long)
                               : conv.longs == 1 ? va_arg(args, unsigned long)
                                                 : va_arg(args, unsigned int);
        int base = *p == Char('u') ? 10 : 16;
        PutInteger(out, conv, false, v, base, *p == Char('X'));
        break;
      }
      case Char('f'):
      case Char('F'):
        PutDouble(out, conv, va_arg(args, double));
        break;
      // Also reached when the format ends right after '%' or its modifiers. Returning here keeps
      // the loop's ++p from stepping past the terminating NUL.
      default:
        return -1;
    }
  }
  out.Terminate();
  return static_cast<long>(out.length());
}

// The growth policy: a 1024-unit stack buffer first, then heap buffers of
// 2048, 4096, ... up to 2^25 units until the output fits.
template <typename Char>
std::basic_string<Char> FormatGrowing(const Char* format, va_list args) {
  Char stack[kStackUnits];
  // Each pass uses up its va_list, so every FormatInto call gets a fresh copy and args stays at
  // the first argument.
  va_list copy;
  va_copy(copy, args);
  long needed = FormatInto(stack, kStackUnits, format, copy);
  va_end(copy);
  if (needed < 0) return {};
  // Below, not equal: 1023 units fit together with the NUL, 1024 do not. The string is built from
  // the length, so a NUL written by %c stays inside it.
  if (static_cast<std::size_t>(needed) < kStackUnits) return std::basic_string<Char>(stack, needed);
  for (std::size_t size = kStackUnits * 2; size <= kMaxUnits; size *= 2) {
    // The first pass already measured the output, so only one heap buffer is filled: 5000 units
    // skip 2048 and 4096 and take 8192.
    if (static_cast<std::size_t>(needed) >= size) continue;  // would not fit: next size
    std::vector<Char> heap(size);
    va_copy(copy, args);
    long written = FormatInto(heap.data(), size, format, copy);
    va_end(copy);
    // Checked again because a string argument that grew between the passes would otherwise come
    // back cut short.
    if (written < 0 || static_cast<std::size_t>(written) >= size) return {};
    return std::basic_string<Char>(heap.data(), written);
  }
  return {};
}

}  // namespace

// An unsupported conversion or too long an output also gives an empty string, so the caller cannot
// tell these from an output that is really empty.
std::string FormatText(const char* format, ...) {
  if (!format) return {};
  va_list args;
  va_start(args, format);
  std::string result = FormatGrowing(format, args);
  va_end(args);
  return result;
}

std::wstring FormatWideText(const wchar_t* format, ...) {
  if (!format) return {};
  va_list args;
  va_start(args, format);
  std::wstring result = FormatGrowing(format, args);
  va_end(args);
  return result;
}

void LowerAsciiInPlace(std::wstring& text) {
  for (wchar_t& c : text) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c + 32);
  }
}

// The result is built aside and swapped in last, so `find` and `replacement` may refer to `text`
// itself. Matches do not overlap: "aa" replaced by "b" in "aaa" gives "ba" and a count of 1.
std::size_t ReplaceAllOccurrences(const std::string& find, const std::string& replacement,
                                  std::string& text) {
  if (find.empty() || text.empty()) return 0;
  std::string result;
  std::size_t count = 0;
  std::size_t from = 0;
  for (std::size_t at = text.find(find); at != std::string::npos; at = text.find(find, from)) {
    // Reserved at the first match only, so text without one costs no allocation.
    if (count == 0) result.reserve(text.size());
    result.append(text, from, at - from);
    result += replacement;
    from = at + find.size();
    ++count;
  }
  if (count == 0) return 0;
  result.append(text, from, std::string::npos);
  text.swap(result);
  return count;
}
