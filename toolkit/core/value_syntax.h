// Readers for the value syntaxes of skin attributes. Pure functions; they
// never throw and read as far as the text allows, like the layout files
// expect (a rectangle "15" is 15,0,0,0).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/core/geometry.h"

namespace tk {

// Only the exact word "true" is true.
bool ParseBool(const std::wstring& text);

// Leading decimal integer (optional sign); 0 when there is none.
int ParseInteger(const std::wstring& text);

// A width or height: fixed pixels, a share of the parent's free space, or
// the size of the content.
struct Length {
  enum class Kind { kFixed, kStretch, kAuto };
  Kind kind = Kind::kStretch;
  int pixels = 0;
  bool operator==(const Length& o) const { return kind == o.kind && pixels == o.pixels; }
};
// "stretch", "auto" or an integer; a negative number gives nothing (the
// attribute is then ignored).
std::optional<Length> ParseLength(const std::wstring& text);

// Up to four integers separated by commas; missing trailing ones are 0.
Rect ParseRect(const std::wstring& text);

// "x,y".
Size ParsePair(const std::wstring& text);

// The value of a TextColor declaration: the first character is skipped and
// the rest read as a hexadecimal number 0xAARRGGBB. Empty text declares
// nothing.
std::optional<Color> ParseColorDeclaration(const std::wstring& text);

// Decodes the five predefined XML entities; any other '&' stays as it is.
std::wstring DecodeXmlEntities(const std::wstring& text);

// Reads attribute-list text of the form name="value" name2="value2" (the
// stored form of a class). Stops at the first malformed item.
std::vector<std::pair<std::wstring, std::wstring>> ParseAttributeList(const std::wstring& text);

}  // namespace tk
