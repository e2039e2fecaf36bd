/*
 * Measures text by laying it out in one Pango layout, made once and reused for each call, and
 * reading back its pixel size.
 */
#include "toolkit/headless/pango_text_measurer.h"

#include <pango/pangocairo.h>

#include "sys/text.h"
#include "toolkit/headless/pango_font.h"

namespace tk {

PangoTextMeasurer::PangoTextMeasurer() {
  PangoFontMap* map = pango_cairo_font_map_get_default();  // not owned
  context_ = pango_font_map_create_context(map);
  pango_cairo_context_set_resolution(context_, 96.0);
  layout_ = pango_layout_new(context_);
}

PangoTextMeasurer::~PangoTextMeasurer() {
  g_object_unref(layout_);
  g_object_unref(context_);
}

Size PangoTextMeasurer::MeasureLine(const std::wstring& text, const FontSpec& font) {
  ApplyFontToLayout(layout_, font);
  std::string utf8 = WideToUtf8(text);
  pango_layout_set_text(layout_, utf8.c_str(), static_cast<int>(utf8.size()));
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout_, &w, &h);
  // Clears the underline, which ApplyFontToLayout would otherwise leave in place for the next font
  // without one.
  pango_layout_set_attributes(layout_, nullptr);
  return {w, h};
}

}  // namespace tk
