// Measures text with Pango through a Cairo font map, in absolute pixels.
//
// Thread: one thread (Pango contexts are not shared between threads).
#pragma once

#include <pango/pango.h>

#include "toolkit/core/backend.h"

namespace tk {

class PangoTextMeasurer : public TextMeasurer {
 public:
  PangoTextMeasurer();
  ~PangoTextMeasurer() override;
  PangoTextMeasurer(const PangoTextMeasurer&) = delete;
  PangoTextMeasurer& operator=(const PangoTextMeasurer&) = delete;

  Size MeasureLine(const std::wstring& text, const FontSpec& font) override;

 private:
  PangoContext* context_;
  PangoLayout* layout_;
};

}  // namespace tk
