// Measures one line of text with GDI+ in pixels, with the fonts of the
// shared FontCache and the same layout options the painter draws with.
//
// Thread: UI thread only. Ownership: `fonts` is borrowed and must outlive
// the measurer; GDI+ must be running while it exists.
#pragma once

#include <memory>

#include "toolkit/core/backend.h"
#include "toolkit/win/font_cache.h"

namespace tk::win {

class GdiplusTextMeasurer : public TextMeasurer {
 public:
  explicit GdiplusTextMeasurer(FontCache& fonts);
  ~GdiplusTextMeasurer() override;
  Size MeasureLine(const std::wstring& text, const FontSpec& font) override;

 private:
  FontCache& fonts_;
  // A tiny off-screen surface: measuring needs a Graphics, not a display.
  std::unique_ptr<Gdiplus::Bitmap> surface_;
  std::unique_ptr<Gdiplus::Graphics> graphics_;
};

}  // namespace tk::win
