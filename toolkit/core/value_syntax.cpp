/*
 * Reads skin attribute values out of wide text without keeping any state. Lengths, rectangles and
 * pairs build on ReadInteger and so share its tolerance for leading blanks. Bad numbers fall back
 * to zero, while the list reader keeps the items it has read so far.
 */
#include "toolkit/core/value_syntax.h"

#include <cwchar>

namespace tk {

bool ParseBool(const std::wstring& text) { return text == L"true"; }

namespace {

// Reads one integer at `pos` (skipping leading blanks); advances `pos` past
// it. Returns false when no digit follows.
bool ReadInteger(const std::wstring& text, size_t& pos, long& out) {
  const wchar_t* begin = text.c_str() + pos;
  wchar_t* end = nullptr;
  out = std::wcstol(begin, &end, 10);
  // wcstol leaves `end` at the start when it finds no number, so `pos` does not move past blanks
  // alone.
  if (end == begin) return false;
  pos += static_cast<size_t>(end - begin);
  return true;
}

}  // namespace

int ParseInteger(const std::wstring& text) {
  size_t pos = 0;
  long value = 0;
  return ReadInteger(text, pos, value) ? static_cast<int>(value) : 0;
}

std::optional<Length> ParseLength(const std::wstring& text) {
  if (text == L"stretch") return Length{Length::Kind::kStretch, 0};
  if (text == L"auto") return Length{Length::Kind::kAuto, 0};
  // Text without a number becomes a fixed length of 0, and "12px" reads as 12.
  int value = ParseInteger(text);
  if (value < 0) return std::nullopt;
  return Length{Length::Kind::kFixed, value};
}

Rect ParseRect(const std::wstring& text) {
  int values[4] = {0, 0, 0, 0};
  size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    long v = 0;
    if (!ReadInteger(text, pos, v)) break;
    values[i] = static_cast<int>(v);
    // The value is stored before the comma is checked, so "1,2" gives 1,2,0,0. An empty item ends
    // the reading: "1,,3" gives 1,0,0,0.
    if (pos >= text.size() || text[pos] != L',') break;
    ++pos;
  }
  return {values[0], values[1], values[2], values[3]};
}

Size ParsePair(const std::wstring& text) {
  // "300,200" lands in left and top; further numbers are ignored.
  Rect r = ParseRect(text);
  return {r.left, r.top};
}

std::optional<Color> ParseColorDeclaration(const std::wstring& text) {
  if (text.empty()) return std::nullopt;
  // "#FF102030" gives 0xFF102030. With six digits the alpha byte is zero: "#102030" gives
  // 0x00102030.
  std::wstring digits = text.substr(1);
  return static_cast<Color>(std::wcstoul(digits.c_str(), nullptr, 16));
}

std::wstring DecodeXmlEntities(const std::wstring& text) {
  static const struct {
    const wchar_t* name;
    wchar_t ch;
  } kEntities[] = {{L"&amp;", L'&'}, {L"&lt;", L'<'}, {L"&gt;", L'>'},
                   {L"&quot;", L'"'}, {L"&apos;", L'\''}};
  std::wstring out;
  out.reserve(text.size());
  // One pass from left to right that does not rescan its output, so "&amp;lt;" becomes "&lt;" and
  // not "<".
  for (size_t i = 0; i < text.size();) {
    bool decoded = false;
    if (text[i] == L'&') {
      for (const auto& e : kEntities) {
        size_t len = std::wcslen(e.name);
        if (text.compare(i, len, e.name) == 0) {
          out += e.ch;
          i += len;
          decoded = true;
          break;
        }
      }
    }
    if (!decoded) out += text[i++];
  }
  return out;
}

std::vector<std::pair<std::wstring, std::wstring>> ParseAttributeList(const std::wstring& text) {
  std::vector<std::pair<std::wstring, std::wstring>> items;
  size_t pos = 0;
  auto skipBlanks = [&]() {
    while (pos < text.size() && (text[pos] == L' ' || text[pos] == L'\t' || text[pos] == L'\r' ||
                                 text[pos] == L'\n'))
      ++pos;
  };
  while (true) {
    skipBlanks();
    if (pos >= text.size()) break;
    size_t eq = text.find(L'=', pos);
    if (eq == std::wstring::npos) break;
    std::wstring name = text.substr(pos, eq - pos);
    while (!name.empty() && name.back() == L' ') name.pop_back();
    pos = eq + 1;
    skipBlanks();
    // Only double quotes open a value; anything else ends the list with the items found so far.
    if (pos >= text.size() || text[pos] != L'"') break;
    // The value runs to the next quote, as there is no escape for a quote inside it.
    size_t close = text.find(L'"', pos + 1);
    if (close == std::wstring::npos) break;
    items.emplace_back(name, text.substr(pos + 1, close - pos - 1));
    pos = close + 1;
  }
  return items;
}

}  // namespace tk
