/*
 * Parses an image attribute in one pass from left to right, applying each key='value' item as soon
 * as its closing quote is found. Stopping at a malformed item therefore keeps the earlier ones.
 */
#include "toolkit/core/image_description.h"

#include <cwctype>

#include "toolkit/core/value_syntax.h"

namespace tk {
namespace {

void ApplyImageItem(ImageDescription& d, const std::wstring& key, const std::wstring& value) {
  // An empty value leaves the setting as it was; unknown keys are ignored too.
  if (value.empty()) return;
  if (key == L"file" || key == L"res") {
    d.file = value;
  } else if (key == L"source") {
    d.source = ParseRect(value);
  } else if (key == L"dest") {
    d.dest = ParseRect(value);
  } else if (key == L"corner") {
    d.corner = ParseRect(value);
  } else if (key == L"fade") {
    int fade = ParseInteger(value);
    // Clamped to the opacity range: 300 becomes 255 and -5 becomes 0.
    d.fade = fade < 0 ? 0 : (fade > 255 ? 255 : fade);
  } else if (key == L"xtiled") {
    d.xtiled = ParseBool(value);
  } else if (key == L"ytiled") {
    d.ytiled = ParseBool(value);
  } else if (key == L"playcount") {
    d.playCount = ParseInteger(value);
  }
}

}  // namespace

ImageDescription ParseImageDescription(const std::wstring& value) {
  ImageDescription d;
  // Covers the bare file name: "bg.png" has no '=', so the loop breaks at once and the whole text
  // stays as the file. A file or res item replaces it.
  d.file = value;
  size_t pos = 0;
  const size_t n = value.size();
  auto skipSpace = [&]() {
    while (pos < n && std::iswspace(value[pos])) ++pos;
  };
  while (pos < n) {
    skipSpace();
    size_t keyStart = pos;
    while (pos < n && value[pos] != L'=' && !std::iswspace(value[pos])) ++pos;
    std::wstring key = value.substr(keyStart, pos - keyStart);
    skipSpace();
    if (pos >= n || value[pos] != L'=') break;  // a key without '='
    ++pos;
    skipSpace();
    if (pos >= n || value[pos] != L'\'') break;  // a value must open with '
    size_t close = value.find(L'\'', pos + 1);
    if (close == std::wstring::npos) break;  // unclosed: not applied
    ApplyImageItem(d, key, value.substr(pos + 1, close - pos - 1));
    pos = close + 1;
    // The list goes on only when a space and more text follow.
    if (pos >= n || value[pos] != L' ') break;
    ++pos;
  }
  return d;
}

}  // namespace tk
