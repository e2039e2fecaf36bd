#include "toolkit/core/draw_ops.h"

#include <algorithm>

namespace tk {

void Replay(const DrawList& ops, Painter& painter) {
  for (const DrawOp& op : ops) {
    std::visit(
        [&painter](const auto& o) {
          using T = std::decay_t<decltype(o)>;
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

std::vector<Band> Bands(int srcFrom, int srcTo, int head, int tail, int dstFrom, int dstTo) {
  int dstLen = dstTo - dstFrom;
  int srcLen = srcTo - srcFrom;
  head = std::clamp(head, 0, srcLen);
  tail = std::clamp(tail, 0, srcLen - head);
  int dHead = head, dTail = tail;
  if (dHead + dTail > dstLen && dHead + dTail > 0) {
    dHead = dstLen * head / (head + tail);
    dTail = dstLen - dHead;
  }
  std::vector<Band> out;
  if (head > 0) out.push_back({srcFrom, srcFrom + head, dstFrom, dstFrom + dHead});
  out.push_back({srcFrom + head, srcTo - tail, dstFrom + dHead, dstTo - dTail});
  if (tail > 0) out.push_back({srcTo - tail, srcTo, dstTo - dTail, dstTo});
  return out;
}

// Tiles one band: source length repeated over the destination length.
std::vector<Band> Tile(const Band& b) {
  std::vector<Band> out;
  int len = b.srcTo - b.srcFrom;
  if (len <= 0) return out;
  for (int d = b.dstFrom; d < b.dstTo; d += len) {
    int n = std::min(len, b.dstTo - d);
    out.push_back({b.srcFrom, b.srcFrom + n, d, d + n});
  }
  return out;
}

}  // namespace

std::vector<ImagePiece> SplitImageOp(const ImageOp& op) {
  std::vector<ImagePiece> pieces;
  auto columns = Bands(op.source.left, op.source.right, op.corner.left, op.corner.right,
                       op.dest.left, op.dest.right);
  auto rows = Bands(op.source.top, op.source.bottom, op.corner.top, op.corner.bottom,
                    op.dest.top, op.dest.bottom);
  for (size_t r = 0; r < rows.size(); ++r) {
    bool middleRow = rows.size() == 1 || (op.corner.top > 0 ? r == 1 : r == 0);
    std::vector<Band> rowParts = (op.ytiled && middleRow) ? Tile(rows[r]) : std::vector<Band>{rows[r]};
    for (size_t c = 0; c < columns.size(); ++c) {
      bool middleCol = columns.size() == 1 || (op.corner.left > 0 ? c == 1 : c == 0);
      std::vector<Band> colParts =
          (op.xtiled && middleCol) ? Tile(columns[c]) : std::vector<Band>{columns[c]};
      for (const Band& row : rowParts) {
        for (const Band& col : colParts) {
          ImagePiece p{{col.srcFrom, row.srcFrom, col.srcTo, row.srcTo},
                       {col.dstFrom, row.dstFrom, col.dstTo, row.dstTo}};
          if (!p.source.IsEmpty() && !p.dest.IsEmpty()) pieces.push_back(p);
        }
      }
    }
  }
  return pieces;
}

}  // namespace tk
