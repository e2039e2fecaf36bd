#include "toolkit/win/gdiplus_painter.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tk::win {
namespace {

Gdiplus::Color ToColor(Color c) { return Gdiplus::Color(static_cast<Gdiplus::ARGB>(c)); }

// A rectangle whose corners are quarter ellipses of round.width x round.height.
void RoundedPath(Gdiplus::GraphicsPath& path, float x, float y, float w, float h, Size round) {
  float ew = std::min<float>(static_cast<float>(round.width), w);
  float eh = std::min<float>(static_cast<float>(round.height), h);
  if (ew <= 0 || eh <= 0) {
    path.AddRectangle(Gdiplus::RectF(x, y, w, h));
    return;
  }
  path.AddArc(x + w - ew, y, ew, eh, 270, 90);
  path.AddArc(x + w - ew, y + h - eh, ew, eh, 0, 90);
  path.AddArc(x, y + h - eh, ew, eh, 90, 90);
  path.AddArc(x, y, ew, eh, 180, 90);
  path.CloseFigure();
}

Gdiplus::Rect ToRect(const Rect& r) { return Gdiplus::Rect(r.left, r.top, r.Width(), r.Height()); }

// The pixels of `part` of `image` with a one-pixel border that repeats the
// part's own edge pixels.
std::vector<std::uint32_t> PaddedSlice(const DecodedImage& image, const Rect& part) {
  const int w = part.Width() + 2, h = part.Height() + 2;
  std::vector<std::uint32_t> out(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const int sy = std::clamp(part.top + y - 1, part.top, part.bottom - 1);
    for (int x = 0; x < w; ++x) {
      const int sx = std::clamp(part.left + x - 1, part.left, part.right - 1);
      out[static_cast<size_t>(y) * w + x] = image.pixels[static_cast<size_t>(sy) * image.width + sx];
    }
  }
  return out;
}

}  // namespace

std::unique_ptr<Gdiplus::Graphics> GdiplusPainter::MakeGraphics(Gdiplus::Image* image) const {
  auto g = std::make_unique<Gdiplus::Graphics>(image);
  g->SetPageUnit(Gdiplus::UnitPixel);
  // Layout pixels in, device pixels out: text, images and shapes are drawn
  // at the device's resolution.
  if (scale_ != 1.0f) g->ScaleTransform(scale_, scale_);
  // Grey-scale text: sub-pixel colour fringes would be wrong on a surface
  // whose alpha the desktop composites.
  g->SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
  g->SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
  g->SetCompositingQuality(Gdiplus::CompositingQualityHighSpeed);
  return g;
}

GdiplusPainter::GdiplusPainter(Gdiplus::Bitmap& target, FontCache& fonts, double scale)
    : fonts_(fonts),
      width_(static_cast<int>(target.GetWidth())),
      height_(static_cast<int>(target.GetHeight())),
      scale_(static_cast<float>(scale)) {
  Surface s;
  s.graphics = MakeGraphics(&target);
  surfaces_.push_back(std::move(s));
}

GdiplusPainter::~GdiplusPainter() {
  // Graphics before the bitmaps they draw on.
  while (!surfaces_.empty()) {
    surfaces_.back().graphics.reset();
    surfaces_.pop_back();
  }
}

void GdiplusPainter::FillRect(const FillRectOp& op) {
  if (ColorAlpha(op.color) == 0 || op.rect.IsEmpty()) return;
  Gdiplus::SolidBrush brush(ToColor(op.color));
  G().SetSmoothingMode(Gdiplus::SmoothingModeNone);
  G().FillRectangle(&brush, ToRect(op.rect));
}

void GdiplusPainter::FillRoundRect(const FillRoundRectOp& op) {
  if (ColorAlpha(op.color) == 0 || op.rect.IsEmpty()) return;
  Gdiplus::SolidBrush brush(ToColor(op.color));
  Gdiplus::GraphicsPath path;
  RoundedPath(path, op.rect.left, op.rect.top, op.rect.Width(), op.rect.Height(), op.round);
  G().SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  G().FillPath(&brush, &path);
}

void GdiplusPainter::DrawBorder(const BorderOp& op) {
  if (ColorAlpha(op.color) == 0 || op.rect.IsEmpty()) return;
  const Rect& r = op.rect;
  const Rect& w = op.widths;
  if (op.round.width > 0 && op.round.height > 0) {
    const float lw = static_cast<float>(std::max(1, w.left));
    Gdiplus::Pen pen(ToColor(op.color), lw);
    Gdiplus::GraphicsPath path;
    RoundedPath(path, r.left + lw / 2, r.top + lw / 2, r.Width() - lw, r.Height() - lw, op.round);
    G().SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    G().DrawPath(&pen, &path);
    return;
  }
  Gdiplus::SolidBrush brush(ToColor(op.color));
  G().SetSmoothingMode(Gdiplus::SmoothingModeNone);
  if (w.left > 0) G().FillRectangle(&brush, r.left, r.top, w.left, r.Height());
  if (w.right > 0) G().FillRectangle(&brush, r.right - w.right, r.top, w.right, r.Height());
  if (w.top > 0) G().FillRectangle(&brush, r.left, r.top, r.Width(), w.top);
  if (w.bottom > 0) G().FillRectangle(&brush, r.left, r.bottom - w.bottom, r.Width(), w.bottom);
}

// A layout rectangle in device pixels, its edges rounded: slices drawn
// through it meet on whole pixels, where at a fractional scale an edge
// inside a device pixel would leave a light seam between two slices.
Gdiplus::Rect GdiplusPainter::DeviceRect(const Rect& r) const {
  auto device = [&](int v) { return static_cast<INT>(std::lround(v * scale_)); };
  const INT left = device(r.left), top = device(r.top);
  return Gdiplus::Rect(left, top, device(r.right) - left, device(r.bottom) - top);
}

void GdiplusPainter::DrawImage(const ImageOp& op) {
  if (!op.image || op.image->pixels.empty() || op.alpha == 0) return;
  const DecodedImage& img = *op.image;
  // GDI+ only reads the pixels; the wrapper is gone before this returns.
  Gdiplus::Bitmap source(img.width, img.height, img.width * 4, PixelFormat32bppPARGB,
                         reinterpret_cast<BYTE*>(const_cast<std::uint32_t*>(img.pixels.data())));
  Gdiplus::ImageAttributes attributes;
  // Edge pixels repeat instead of fading into nothing when stretched.
  attributes.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
  if (op.alpha != 255) {
    Gdiplus::ColorMatrix fade = {{{1, 0, 0, 0, 0},
                                  {0, 1, 0, 0, 0},
                                  {0, 0, 1, 0, 0},
                                  {0, 0, 0, op.alpha / 255.0f, 0},
                                  {0, 0, 0, 0, 1}}};
    attributes.SetColorMatrix(&fade);
  }
  G().SetSmoothingMode(Gdiplus::SmoothingModeNone);
  // Images are placed in device pixels (see DeviceRect); the clip set in
  // layout pixels stays as it is.
  Gdiplus::Matrix layout;
  G().GetTransform(&layout);
  G().ResetTransform();
  for (const ImagePiece& piece : SplitImageOp(op)) {
    const Gdiplus::Rect dest = DeviceRect(piece.dest);
    if (dest.Width <= 0 || dest.Height <= 0) continue;
    const bool sameSize =
        piece.source.Width() == dest.Width && piece.source.Height() == dest.Height;
    if (sameSize) {
      G().SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
      G().DrawImage(&source, dest, piece.source.left, piece.source.top,
                    piece.source.Width(), piece.source.Height(), Gdiplus::UnitPixel, &attributes);
      continue;
    }
    // A stretched slice is drawn from a copy of its own pixels with its
    // edge pixels repeated around it: filtering the whole image would blend
    // in the neighbouring slices, and some GDI+ versions leave the outermost
    // destination column empty when the filter reaches past the source.
    std::vector<std::uint32_t> padded = PaddedSlice(img, piece.source);
    const int pw = piece.source.Width() + 2;
    Gdiplus::Bitmap part(pw, piece.source.Height() + 2, pw * 4, PixelFormat32bppPARGB,
                         reinterpret_cast<BYTE*>(padded.data()));
    // The border is drawn too, one scaled pixel beyond each edge, and cut
    // off by the clip: where GDI+ leaves an outermost column or row of a
    // stretched image empty, that falls outside the slice.
    const Gdiplus::REAL sx = static_cast<Gdiplus::REAL>(dest.Width) / piece.source.Width();
    const Gdiplus::REAL sy = static_cast<Gdiplus::REAL>(dest.Height) / piece.source.Height();
    const Gdiplus::RectF wide(dest.X - sx, dest.Y - sy, dest.Width + 2 * sx, dest.Height + 2 * sy);
    const Gdiplus::GraphicsState state = G().Save();
    G().IntersectClip(dest);
    G().SetInterpolationMode(Gdiplus::InterpolationModeBilinear);
    G().DrawImage(&part, wide, 0.0f, 0.0f, static_cast<Gdiplus::REAL>(pw),
                  static_cast<Gdiplus::REAL>(piece.source.Height() + 2), Gdiplus::UnitPixel,
                  &attributes);
    G().Restore(state);
  }
  G().SetTransform(&layout);
}

void GdiplusPainter::DrawText(const TextOp& op) {
  if (op.lines.empty() || ColorAlpha(op.color) == 0) return;
  Gdiplus::Font* font = fonts_.Get(op.font);
  if (!font) return;
  Gdiplus::SolidBrush brush(ToColor(op.color));
  Gdiplus::GraphicsState state = G().Save();
  G().IntersectClip(ToRect(op.rect));
  for (const TextLine& line : op.lines) {
    if (line.text.empty()) continue;
    G().DrawString(line.text.c_str(), static_cast<INT>(line.text.size()), font,
                   Gdiplus::PointF(static_cast<float>(line.origin.x), static_cast<float>(line.origin.y)),
                   fonts_.Format(), &brush);
  }
  G().Restore(state);
}

void GdiplusPainter::PushClip(const PushClipOp& op) {
  Surface& s = surfaces_.back();
  s.clips.push_back(s.graphics->Save());
  if (op.round.width > 0 && op.round.height > 0) {
    Gdiplus::GraphicsPath path;
    RoundedPath(path, op.rect.left, op.rect.top, op.rect.Width(), op.rect.Height(), op.round);
    s.graphics->SetClip(&path, Gdiplus::CombineModeIntersect);
  } else {
    s.graphics->IntersectClip(ToRect(op.rect));
  }
}

void GdiplusPainter::PopClip() {
  Surface& s = surfaces_.back();
  if (s.clips.empty()) return;
  s.graphics->Restore(s.clips.back());
  s.clips.pop_back();
}

void GdiplusPainter::PushLayer(const PushLayerOp& op) {
  Surface layer;
  layer.alpha = op.alpha;
  layer.bitmap = std::make_unique<Gdiplus::Bitmap>(width_, height_, PixelFormat32bppPARGB);
  layer.graphics = MakeGraphics(layer.bitmap.get());
  layer.graphics->Clear(Gdiplus::Color(0, 0, 0, 0));
  // The layer draws under the clip that is in force where it starts.
  Gdiplus::Region clip;
  G().GetClip(&clip);
  layer.graphics->SetClip(&clip);
  surfaces_.push_back(std::move(layer));
}

void GdiplusPainter::PopLayer() {
  if (surfaces_.size() < 2) return;
  Surface layer = std::move(surfaces_.back());
  surfaces_.pop_back();
  layer.graphics.reset();
  if (layer.alpha == 0) return;
  Gdiplus::ImageAttributes attributes;
  Gdiplus::ColorMatrix fade = {{{1, 0, 0, 0, 0},
                                {0, 1, 0, 0, 0},
                                {0, 0, 1, 0, 0},
                                {0, 0, 0, layer.alpha / 255.0f, 0},
                                {0, 0, 0, 0, 1}}};
  attributes.SetColorMatrix(&fade);
  G().SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
  // The layer is already in device pixels: copied one to one.
  Gdiplus::Matrix transform;
  G().GetTransform(&transform);
  G().ResetTransform();
  G().DrawImage(layer.bitmap.get(), Gdiplus::Rect(0, 0, width_, height_), 0, 0, width_, height_,
                Gdiplus::UnitPixel, &attributes);
  G().SetTransform(&transform);
}

}  // namespace tk::win
