/*
 * Turns text and a box into positioned lines. LayoutText takes either a single line, cut if
 * needed, or the lines from WrapText, then places the block vertically and each line horizontally.
 * Widths come through TextMetrics, which caches character widths and line heights per font but
 * measures whole lines afresh. Breaking therefore adds up single characters, while placement uses
 * the width of the complete line.
 */
#include "toolkit/core/text_layout.h"

#include "sys/text.h"

namespace tk {

// The tests run in this fixed order, whatever the order of the words in `align`, and later ones
// override earlier ones. "vcenter right" first becomes right-aligned and then centred both ways.
unsigned ApplyAlignKeywords(unsigned flags, const std::wstring& align) {
  const unsigned kHorizontal = kTextCenter | kTextRight;
  const unsigned kVertical = kTextVCenter | kTextBottom;
  auto has = [&align](const wchar_t* word) { return align.find(word) != std::wstring::npos; };
  if (has(L"left")) flags = (flags & ~(kHorizontal | kVertical)) | kTextLeft | kTextTop;
  if (has(L"right")) flags = (flags & ~(kHorizontal | kVertical)) | kTextRight | kTextTop;
  if (has(L"top")) flags = (flags & ~kVertical) | kTextTop;
  // "vcenter" contains "center", so it is tested first and the plain word only in the else branch.
  if (has(L"vcenter")) {
    flags = (flags & ~(kHorizontal | kVertical)) | kTextCenter | kTextVCenter;
  } else if (has(L"center")) {
    flags = (flags & ~kHorizontal) | kTextCenter;
  }
  if (has(L"bottom")) flags = (flags & ~kVertical) | kTextBottom;
  return flags;
}

// The key covers the fields that tell fonts apart here: face "Arial", size 12, bold gives
// "Arial|12b".
std::wstring TextMetrics::FontKey(const FontSpec& font) {
  return font.face + L'|' + FormatWideText(L"%d", font.size) + (font.bold ? L"b" : L"") +
         (font.italic ? L"i" : L"") + (font.underline ? L"u" : L"");
}

Size TextMetrics::MeasureLine(const std::wstring& text, const FontSpec& font) {
  // An empty line still takes up the height of a line.
  if (text.empty()) return {0, LineHeight(font)};
  Size s = measurer_ ? measurer_->MeasureLine(text, font) : Size{0, font.size};
  return s;
}

int TextMetrics::CharWidth(wchar_t ch, const FontSpec& font) {
  auto key = std::make_pair(FontKey(font), ch);
  auto it = charWidths_.find(key);
  if (it != charWidths_.end()) return it->second;
  // Without a measurer characters have no width, so nothing wraps.
  int w = measurer_ ? measurer_->MeasureLine(std::wstring(1, ch), font).width : 0;
  charWidths_[key] = w;
  return w;
}

int TextMetrics::LineHeight(const FontSpec& font) {
  std::wstring key = FontKey(font);
  auto it = lineHeights_.find(key);
  if (it != lineHeights_.end()) return it->second;
  // The sample mixes a capital, a descender and a Chinese character, and its height then serves
  // for all lines in this font.
  int h = measurer_ ? measurer_->MeasureLine(L"Ag\x4E2D", font).height : font.size;
  lineHeights_[key] = h;
  return h;
}

namespace {

// Ideographs, kana, hangul and full-width forms may break on either side.
bool BreaksAnywhere(wchar_t ch) { return ch >= 0x2E80; }

}  // namespace

// Greedy breaking. With 10-pixel characters and a width of 50, "ab cdef" overflows at "e"; "cd"
// moves down and the result is "ab" and "cdef". At least one line is returned, and a final '\n'
// adds an empty one.
std::vector<std::wstring> WrapText(const std::wstring& text, const FontSpec& font, int maxWidth,
                                   TextMetrics& metrics) {
  std::vector<std::wstring> lines;
  std::wstring line;
  int width = 0;
  // Index in `line` of the last place a break may go (0: none yet).
  size_t breakAt = 0;
  auto newLine = [&]() {
    lines.push_back(line);
    line.clear();
    width = 0;
    breakAt = 0;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    wchar_t ch = text[i];
    if (ch == L'\r') continue;
    if (ch == L'\n') {
      newLine();
      continue;
    }
    int cw = metrics.CharWidth(ch, font);
    // A character wider than the box is still placed on an empty line, so no empty lines pile up
    // before it.
    if (maxWidth > 0 && width + cw > maxWidth && !line.empty()) {
      if (ch == L' ') {
        newLine();  // the space that overflows ends the line and is dropped
        continue;
      }
      if (!BreaksAnywhere(ch) && breakAt > 0) {
        // Move the unfinished word down; drop spaces at the end of the line.
        std::wstring rest = line.substr(breakAt);
        line.erase(breakAt);
        while (!line.empty() && line.back() == L' ') line.pop_back();
        newLine();
        line = rest;
        // newLine reset the width, so the characters carried down are added again.
        for (wchar_t c : line) width += metrics.CharWidth(c, font);
      } else {
        while (!line.empty() && line.back() == L' ') line.pop_back();
        newLine();
      }
    }
    if (BreaksAnywhere(ch) && !line.empty()) breakAt = line.size();
    line += ch;
    width += cw;
    if (ch == L' ' || BreaksAnywhere(ch)) breakAt = line.size();
  }
  lines.push_back(line);
  return lines;
}

namespace {

std::wstring CutWithEllipsis(const std::wstring& text, const FontSpec& font, int maxWidth,
                             TextMetrics& metrics) {
  const std::wstring ellipsis = L"\x2026";
  // Room for the ellipsis is set aside first: a width of 50 with 10-pixel glyphs keeps four
  // characters. A box that is too narrow yields the ellipsis alone.
  int budget = maxWidth - metrics.CharWidth(ellipsis[0], font);
  std::wstring out;
  int width = 0;
  for (wchar_t ch : text) {
    int cw = metrics.CharWidth(ch, font);
    if (width + cw > budget) break;
    out += ch;
    width += cw;
  }
  return out + ellipsis;
}

}  // namespace

void LayoutText(TextOp& op, TextMetrics& metrics) {
  op.lines.clear();
  op.lineHeight = metrics.LineHeight(op.font);
  if (op.text.empty()) return;
  const int boxWidth = op.rect.Width();
  std::vector<std::wstring> texts;
  if (op.flags & kTextSingleLine) {
    std::wstring line;
    for (wchar_t ch : op.text)
      if (ch != L'\r' && ch != L'\n') line += ch;
    if ((op.flags & kTextEndEllipsis) && metrics.MeasureLine(line, op.font).width > boxWidth)
      line = CutWithEllipsis(line, op.font, boxWidth, metrics);
    texts.push_back(line);
  } else {
    // A width of 0 turns wrapping off, but '\n' still splits the text.
    texts = WrapText(op.text, op.font, (op.flags & kTextWrap) ? boxWidth : 0, metrics);
  }
  const int total = op.lineHeight * static_cast<int>(texts.size());
  int y = op.rect.top;
  // A block taller than the box sticks out evenly: height 20 and total 30 start 5 pixels above the
  // top.
  if (op.flags & kTextVCenter) y = op.rect.top + (op.rect.Height() - total) / 2;
  else if (op.flags & kTextBottom) y = op.rect.bottom - total;
  for (const std::wstring& t : texts) {
    int w = metrics.MeasureLine(t, op.font).width;
    int x = op.rect.left;
    if (op.flags & kTextCenter) x = op.rect.left + (boxWidth - w) / 2;
    else if (op.flags & kTextRight) x = op.rect.right - w;
    op.lines.push_back({t, {x, y}, w});
    y += op.lineHeight;
  }
}

}  // namespace tk
