// The drawing operations a window emits and the Painter that replays them.
// A backend (Cairo, GDI+) implements Painter; the core never draws itself.
// Coordinates are layout pixels of the window (logical pixels); a painter
// on a high-DPI surface scales everything by the device scale.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "toolkit/core/backend.h"
#include "toolkit/core/font.h"
#include "toolkit/core/geometry.h"

namespace tk {

struct FillRectOp {
  Rect rect;
  Color color = 0;
};

// Background with corners rounded by an ellipse of round.width x round.height.
struct FillRoundRectOp {
  Rect rect;
  Size round;
  Color color = 0;
};

// A border of per-side widths drawn inside `rect`; rounded when `round` is
// not empty (then widths.left is used for every side).
struct BorderOp {
  Rect rect;
  Rect widths;
  Size round;
  Color color = 0;
};

struct ImageOp {
  std::shared_ptr<const DecodedImage> image;
  Rect source;   // part of the image, in image pixels
  Rect dest;     // window pixels
  Rect corner;   // nine-slice border widths in window pixels (0 = stretch the whole source)
  int imageScale = 1;  // image pixels per window pixel (the corners' size in the image)
  std::uint8_t alpha = 255;
  bool xtiled = false;
  bool ytiled = false;
};

// One already-measured line of a text op; `origin` is its top-left corner.
struct TextLine {
  std::wstring text;
  Point origin;
  int width = 0;
};

enum TextFlags : unsigned {
  kTextLeft = 0,
  kTextCenter = 1u << 0,
  kTextRight = 1u << 1,
  kTextTop = 0,
  kTextVCenter = 1u << 2,
  kTextBottom = 1u << 3,
  kTextSingleLine = 1u << 4,
  kTextEndEllipsis = 1u << 5,
  kTextWrap = 1u << 6,
};

struct TextOp {
  std::wstring text;      // the whole text as given
  FontSpec font;
  Color color = 0;
  Rect rect;              // the box the text was laid out in (clip)
  unsigned flags = 0;     // TextFlags
  int lineHeight = 0;
  std::vector<TextLine> lines;  // laid out by the core; painters draw these
};

struct PushClipOp {
  Rect rect;
  Size round;
};
struct PopClipOp {};

// Everything up to the matching PopLayerOp is composited with `alpha`.
struct PushLayerOp {
  std::uint8_t alpha = 255;
};
struct PopLayerOp {};

using DrawOp = std::variant<FillRectOp, FillRoundRectOp, BorderOp, ImageOp, TextOp, PushClipOp,
                            PopClipOp, PushLayerOp, PopLayerOp>;
using DrawList = std::vector<DrawOp>;

// A render target. Implementations draw each op as described above.
class Painter {
 public:
  virtual ~Painter() = default;
  virtual void FillRect(const FillRectOp& op) = 0;
  virtual void FillRoundRect(const FillRoundRectOp& op) = 0;
  virtual void DrawBorder(const BorderOp& op) = 0;
  virtual void DrawImage(const ImageOp& op) = 0;
  virtual void DrawText(const TextOp& op) = 0;
  virtual void PushClip(const PushClipOp& op) = 0;
  virtual void PopClip() = 0;
  virtual void PushLayer(const PushLayerOp& op) = 0;
  virtual void PopLayer() = 0;
};

// Replays every op in order on `painter`.
void Replay(const DrawList& ops, Painter& painter);

// A plain stretched blit: the part of an image op that a painter draws with
// one call. Nine-slice and tiling are resolved into these by
// SplitImageOp, so painters only stretch rectangles.
struct ImagePiece {
  Rect source;
  Rect dest;
};
std::vector<ImagePiece> SplitImageOp(const ImageOp& op);

}  // namespace tk
