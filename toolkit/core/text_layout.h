// Places text inside a box: alignment, single line with an end ellipsis,
// or wrapping. Widths come from a TextMeasurer, so the result is the same
// with a fake measurer in tests and with Pango or GDI+ in a window.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/core/backend.h"
#include "toolkit/core/draw_ops.h"

namespace tk {

// Reads "align" keywords into text flags, starting from `flags`:
// "left" and "right" also reset to top; "vcenter" centres both ways,
// "center" horizontally only; "bottom" last.
unsigned ApplyAlignKeywords(unsigned flags, const std::wstring& align);

// Caches the advance of single characters per font so that wrapping long
// texts costs one backend call per distinct character.
class TextMetrics {
 public:
  explicit TextMetrics(TextMeasurer* measurer) : measurer_(measurer) {}
  Size MeasureLine(const std::wstring& text, const FontSpec& font);
  int CharWidth(wchar_t ch, const FontSpec& font);
  int LineHeight(const FontSpec& font);

 private:
  static std::wstring FontKey(const FontSpec& font);
  TextMeasurer* measurer_;
  std::map<std::pair<std::wstring, wchar_t>, int> charWidths_;
  std::map<std::wstring, int> lineHeights_;
};

// Breaks `text` into lines no wider than `maxWidth` (at '\n', after a
// space when a word would not fit, otherwise between characters).
std::vector<std::wstring> WrapText(const std::wstring& text, const FontSpec& font, int maxWidth,
                                   TextMetrics& metrics);

// Fills op.lines (and op.lineHeight) for op.text inside op.rect following
// op.flags. Single-line text that is too wide is cut with "…" when
// kTextEndEllipsis is set.
void LayoutText(TextOp& op, TextMetrics& metrics);

}  // namespace tk
