// The image attribute syntax: a bare file name, or items key='value'
// separated by single spaces that name the file and refine how it is drawn.
#pragma once

#include <optional>
#include <string>

#include "toolkit/core/geometry.h"

namespace tk {

struct ImageDescription {
  std::wstring file;            // as written; resolved against the skin folder
  std::optional<Rect> source;   // pixel coordinates in the image; none = whole
  std::optional<Rect> dest;     // relative to the control's top-left; none = whole control
  Rect corner;                  // nine-slice border widths; all 0 = plain stretch
  int fade = 255;               // opacity 0..255
  bool xtiled = false;
  bool ytiled = false;
  std::optional<int> playCount;

  bool IsEmpty() const { return file.empty(); }
};

// Never fails: a malformed item ends the list and items read before it stay.
ImageDescription ParseImageDescription(const std::wstring& value);

}  // namespace tk
