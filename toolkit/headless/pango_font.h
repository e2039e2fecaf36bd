// The Pango font description for a toolkit font: absolute pixel size, no
// DPI scaling. Shared by the measurer and the painter so both agree.
#pragma once

#include <memory>

#include <pango/pango.h>

#include "toolkit/core/font.h"

namespace tk {

struct PangoFontDescriptionDeleter {
  void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
using PangoFontDescriptionPtr = std::unique_ptr<PangoFontDescription, PangoFontDescriptionDeleter>;

PangoFontDescriptionPtr MakePangoFont(const FontSpec& font);

// Applies the font (and its underline) to a layout.
void ApplyFontToLayout(PangoLayout* layout, const FontSpec& font);

}  // namespace tk
