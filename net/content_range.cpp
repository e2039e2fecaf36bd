#include "net/content_range.h"

#include <cstdint>

namespace {

// Reads the decimal digits at the front of `text` into `out` and drops
// them; false when there are none or the number does not fit.
bool TakeNumber(std::string_view& text, std::int64_t& out) {
  std::size_t n = 0;
  std::int64_t value = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') {
    int digit = text[n] - '0';
    if (value > (INT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
    ++n;
  }
  if (n == 0) return false;
  text.remove_prefix(n);
  out = value;
  return true;
}

bool TakeChar(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

}  // namespace

std::optional<ContentRange> ParseContentRange(std::string_view value) {
  constexpr std::string_view kUnit = "bytes";
  if (value.size() <= kUnit.size()) return std::nullopt;
  for (std::size_t i = 0; i < kUnit.size(); ++i) {
    if ((value[i] | 0x20) != kUnit[i]) return std::nullopt;
  }
  value.remove_prefix(kUnit.size());
  if (value.front() != ' ') return std::nullopt;
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);

  ContentRange range;
  if (TakeChar(value, '*')) {
    if (!TakeChar(value, '/') || !TakeNumber(value, range.total) || !value.empty())
      return std::nullopt;
    return range;
  }
  if (!TakeNumber(value, range.first) || !TakeChar(value, '-') || !TakeNumber(value, range.last) ||
      !TakeChar(value, '/') || range.last < range.first)
    return std::nullopt;
  if (!TakeChar(value, '*') && (!TakeNumber(value, range.total) || range.last >= range.total))
    return std::nullopt;
  if (!value.empty()) return std::nullopt;
  return range;
}
