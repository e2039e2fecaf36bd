/*
 * Measures against a one-pixel bitmap whose page unit and text hint are set as the painter sets
 * them.
 */
#include "toolkit/win/gdiplus_text_measurer.h"

#include <cmath>

namespace tk::win {

GdiplusTextMeasurer::GdiplusTextMeasurer(FontCache& fonts)
    : fonts_(fonts), surface_(std::make_unique<Gdiplus::Bitmap>(1, 1, PixelFormat32bppPARGB)) {
  graphics_ = std::make_unique<Gdiplus::Graphics>(surface_.get());
  graphics_->SetPageUnit(Gdiplus::UnitPixel);
  graphics_->SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
}

GdiplusTextMeasurer::~GdiplusTextMeasurer() = default;

Size GdiplusTextMeasurer::MeasureLine(const std::wstring& text, const FontSpec& spec) {
  Gdiplus::Font* font = fonts_.Get(spec);
  // Without a usable font the width is 0 and the requested size stands in for the height.
  if (!font) return {0, spec.size};
  const int height = static_cast<int>(std::ceil(font->GetHeight(graphics_.get())));
  // Empty text has no width but keeps the font's line height.
  if (text.empty()) return {0, height};
  Gdiplus::RectF box;
  graphics_->MeasureString(text.c_str(), static_cast<INT>(text.size()), font,
                           Gdiplus::PointF(0, 0), fonts_.Format(), &box);
  // Rounded up so the result is not narrower than the measured box: 41.2 becomes 42.
  return {static_cast<int>(std::ceil(box.Width)), height};
}

}  // namespace tk::win
