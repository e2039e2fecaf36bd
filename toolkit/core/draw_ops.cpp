/*
 * Hands recorded draw ops to a Painter and breaks image ops into plain stretched blits. Replay
 * passes an ImageOp on whole, with nine-slice and tiling unresolved. SplitImageOp resolves them:
 * it cuts each axis into bands, tiles the middle ones where asked and pairs rows with columns.
 */
#include "toolkit/core/draw_ops.h"

#include <algorithm>

namespace tk {

void Replay(const DrawList& ops, Painter& painter) {
  for (const DrawOp& op : ops) {
    std::visit(
        [&painter](const auto& o) {
          using T = std::decay_t<decltype(o)>;
          // There is no final else, so a DrawOp alternative without a branch here compiles and is
          // silently skipped.
          if constexpr (std::is_same_v<T, FillRectOp>) painter.FillRect(o);
          else if constexpr (std::is_same_v<T, FillRoundRectOp>) painter.FillRoundRect(o);
          else if constexpr (std::is_same_v<T, BorderOp>) painter.DrawBorder(o);
          else if constexpr (std::is_same_v<T, ImageOp>) painter.DrawImage(o);
          else if constexpr (std::is_same_v<T, TextOp>) painter.DrawText(o);
          else if constexpr (std::is_same_v<T, PushClipOp>) painter.PushClip(o);
          else if constexpr (std::is_same_v<T, PopClipOp>) painter.PopClip();
          else if constexpr (std::is_same_v<T, PushLayerOp>) painter.PushLayer(o);
          else if constexpr (std::is_same_v<T, PopLayerOp>) painter.PopLayer();
        },
        op);
  }
}

namespace {

// Splits [from, to) into up to three bands: a fixed head, a stretched
// middle and a fixed tail. Borders that do not fit shrink in proportion.
struct Band {
  int srcFrom, srcTo, dstFrom, dstTo;
};

// `head` and `tail` are destination widths; the image holds them `scale`
// times as wide.
std::vector<Band> Bands(int srcFrom, int srcTo, int head, int tail, int scale, int dstFrom,
                        int dstTo) {
  int dstLen = dstTo - dstFrom;
  int srcLen = srcTo - srcFrom;
  int dHead = std::max(head, 0), dTail = std::max(tail, 0);
  // The source limits the borders: the head may use all of it, the tail only what is left. With 30
  // image pixels at scale 2, a head of 20 gets 30 of the 40 it asks for and is drawn 15 wide.
  head = std::clamp(dHead * scale, 0, srcLen);
  tail = std::clamp(dTail * scale, 0, srcLen - head);
  dHead = head / scale;
  dTail = tail / scale;
  if (dHead + dTail > dstLen && dHead + dTail > 0) {
    int sum = dHead + dTail;
    dHead = dstLen * dHead / sum;
    // The tail takes the remainder so rounding leaves no gap: 10 and 20 in a length of 12 become 4
    // and 8.
    dTail = dstLen - dHead;
  }
  std::vector<Band> out;
  if (head > 0) out.push_back({srcFrom, srcFrom + head, dstFrom, dstFrom + dHead});
  out.push_back({srcFrom + head, srcTo - tail, dstFrom + dHead, dstTo - dTail});
  if (tail > 0) out.push_back({srcTo - tail, srcTo, dstTo - dTail, dstTo});
  return out;
}

// Tiles one band: source length repeated over the destination length.
std::vector<Band> Tile(const Band& b, int scale) {
  std::vector<Band> out;
  // One repeat in window pixels: 20 image pixels at scale 2 give 10, so a length of 25 gets tiles
  // of 10, 10 and 5.
  int len = (b.srcTo - b.srcFrom) / scale;
  // A step of zero would never end the loop below.
  if (len <= 0) return out;
  for (int d = b.dstFrom; d < b.dstTo; d += len) {
    int n = std::min(len, b.dstTo - d);
    out.push_back({b.srcFrom, b.srcFrom + n * scale, d, d + n});
  }
  return out;
}

}  // namespace

std::vector<ImagePiece> SplitImageOp(const ImageOp& op) {
  std::vector<ImagePiece> pieces;
  const int scale = std::max(1, op.imageScale);
  auto columns = Bands(op.source.left, op.source.right, op.corner.left, op.corner.right, scale,
                       op.dest.left, op.dest.right);
  auto rows = Bands(op.source.top, op.source.bottom, op.corner.top, op.corner.bottom, scale,
                    op.dest.top, op.dest.bottom);
  for (size_t r = 0; r < rows.size(); ++r) {
    // Bands leaves out a zero-width head, so the middle is at index 1 with a head and 0 without; a
    // lone band is the middle itself.
    bool middleRow = rows.size() == 1 || (op.corner.top > 0 ? r == 1 : r == 0);
    std::vector<Band> rowParts =
        (op.ytiled && middleRow) ? Tile(rows[r], scale) : std::vector<Band>{rows[r]};
    for (size_t c = 0; c < columns.size(); ++c) {
      bool middleCol = columns.size() == 1 || (op.corner.left > 0 ? c == 1 : c == 0);
      std::vector<Band> colParts =
          (op.xtiled && middleCol) ? Tile(columns[c], scale) : std::vector<Band>{columns[c]};
      for (const Band& row : rowParts) {
        for (const Band& col : colParts) {
          ImagePiece p{{col.srcFrom, row.srcFrom, col.srcTo, row.srcTo},
                       {col.dstFrom, row.dstFrom, col.dstTo, row.dstTo}};
          // Drops bands squeezed to nothing, such as the middle between shrunken borders.
          if (!p.source.IsEmpty() && !p.dest.IsEmpty()) pieces.push_back(p);
        }
      }
    }
  }
  return pieces;
}

}  // namespace tk
