#include "stats/stat_query.h"

namespace {

const char kHex[] = "0123456789ABCDEF";

// Code page 936: a byte from 0x81 to 0xFE followed by one from 0x40 to 0xFE
// (but not 0x7F) is one double-byte character. Its second byte may be
// 0x5C, which is then part of the character and not a backslash.
bool IsCp936Pair(unsigned char lead, unsigned char trail) {
  return lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
}

// Bytes written with a backslash escape.
bool NeedsEscape(char c) {
  return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
}

}  // namespace

std::string EscapeJsonValue(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    auto c = static_cast<unsigned char>(value[i]);
    if (i + 1 < value.size() && IsCp936Pair(c, static_cast<unsigned char>(value[i + 1]))) {
      out.append(value, i, 2);
      ++i;
      continue;
    }
    // A first byte that starts no character here, right before a byte that
    // gets a backslash, would take that backslash as its second byte and
    // free what follows (a quotation mark would end the string): it is not
    // a character anyway, and goes as '?'.
    if (c >= 0x81 && c <= 0xFE && i + 1 < value.size() && NeedsEscape(value[i + 1])) {
      out += '?';
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0x0f];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

std::string EscapeQueryText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c == ' ' || c == '%' || c == '#' || c == '&' || c == '+' || c < 0x20 || c == 0x7f) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0f];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}
