// What the platform-free core needs from a backend, apart from windows
// (see window_host.h): text measuring, image decoding, error reporting and
// the platform's answers to a few questions.
//
// All of them are called on the UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/core/font.h"
#include "toolkit/core/geometry.h"

namespace tk {

// Measures one line of text; never wraps. `height` is the line height.
class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  virtual Size MeasureLine(const std::wstring& text, const FontSpec& font) = 0;
};

// Decoded pixels: premultiplied BGRA, 4 bytes per pixel, rows without
// padding (one uint32 per pixel, 0xAARRGGBB on a little-endian machine).
struct DecodedImage {
  int width = 0;
  int height = 0;
  // Image pixels per layout pixel: 2 for the "@2x" artwork of high-DPI
  // screens. Sizes and "source" rectangles in layouts are layout pixels.
  int scale = 1;
  std::vector<std::uint32_t> pixels;
};

class ImageDecoder {
 public:
  virtual ~ImageDecoder() = default;
  // Null when the bytes are not an image the decoder reads.
  virtual std::shared_ptr<const DecodedImage> Decode(const std::string& bytes) = 0;
};

// Shows an error to the user (a message box, or standard error headless).
class ErrorReporter {
 public:
  virtual ~ErrorReporter() = default;
  virtual void ReportError(const std::wstring& title, const std::wstring& text) = 0;
};

// Answers the platform gives once at start-up.
struct PlatformSettings {
  // The CJK UI face the font face "system" stands for.
  std::wstring systemFontFace = L"WenQuanYi Micro Hei";
  // Whether closing a window fades its root out before the close arrives.
  bool fadeOnClose = true;
};

}  // namespace tk
