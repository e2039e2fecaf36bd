/*
 * Builds a Pango font description from a toolkit font and sets it, with the underline as an
 * attribute, on a layout.
 */
#include "toolkit/headless/pango_font.h"

#include "sys/text.h"

namespace tk {

PangoFontDescriptionPtr MakePangoFont(const FontSpec& font) {
  PangoFontDescriptionPtr desc(pango_font_description_new());
  std::string family = WideToUtf8(font.face);
  pango_font_description_set_family(desc.get(), family.c_str());
  // PANGO_SCALE is 1024, so a size of 12 goes in as 12288.
  pango_font_description_set_absolute_size(desc.get(), font.size * PANGO_SCALE);
  pango_font_description_set_weight(desc.get(), font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(desc.get(), font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return desc;
}

void ApplyFontToLayout(PangoLayout* layout, const FontSpec& font) {
  PangoFontDescriptionPtr desc = MakePangoFont(font);
  pango_layout_set_font_description(layout, desc.get());
  // Without underline, attributes already on the layout stay, so a caller that reuses one must
  // clear them.
  if (font.underline) {
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
  }
}

}  // namespace tk
