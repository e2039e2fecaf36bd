// Plain value types shared by layout, hit testing and drawing: points,
// sizes, rectangles (also used as four edge widths) and 32-bit colours.
#pragma once

#include <algorithm>
#include <cstdint>

namespace tk {

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point& o) const { return x == o.x && y == o.y; }
};

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size& o) const { return width == o.width && height == o.height; }
  bool operator!=(const Size& o) const { return !(*this == o); }
};

// Half-open rectangle: [left, right) x [top, bottom). Also used for edge
// widths (margin, padding, corner, textpadding) where each field is a width.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  Rect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  // Shrinks by the given edge widths; never yields a negative size.
  Rect Deflate(const Rect& e) const {
    Rect r{left + e.left, top + e.top, right - e.right, bottom - e.bottom};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
  }
  Rect Intersect(const Rect& o) const {
    Rect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
           std::min(bottom, o.bottom)};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
  }
  bool operator==(const Rect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  bool operator!=(const Rect& o) const { return !(*this == o); }
};

inline Rect RectFromXYWH(int x, int y, int w, int h) { return {x, y, x + w, y + h}; }

// 0xAARRGGBB, not premultiplied. Alpha 0 means "draw nothing".
using Color = std::uint32_t;
inline std::uint8_t ColorAlpha(Color c) { return static_cast<std::uint8_t>(c >> 24); }

}  // namespace tk
