/*
 * Carries out each draw op as Cairo path, source and paint calls on the borrowed context. Fills,
 * borders, images and text finish within their own call, while clips and layers stay open until
 * their pop and shape what is drawn between. Pushes and pops must therefore nest strictly, since
 * both rest on Cairo's one stack of saved states.
 */
#include "toolkit/headless/cairo_painter.h"

#include <algorithm>
#include <cmath>

#include <pango/pangocairo.h>

#include "sys/text.h"
#include "toolkit/headless/pango_font.h"

namespace tk {

namespace {

// A rectangle whose corners are quarter ellipses of round.width x round.height.
void RoundedPath(cairo_t* cr, double x, double y, double w, double h, Size round) {
  // The round size holds whole ellipse diameters, hence the halving; the cap keeps opposite
  // corners from overlapping. A round width of 20 on a box 12 wide gives a radius of 6, not 10.
  double rx = std::min(round.width / 2.0, w / 2.0);
  double ry = std::min(round.height / 2.0, h / 2.0);
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  // Without this Cairo would draw a line from any current point to the first arc.
  cairo_new_sub_path(cr);
  auto corner = [&](double cx, double cy, double from, double to) {
    // The restore undoes the scaling but keeps the path, so the unit circle becomes an ellipse and
    // a later stroke keeps an even width.
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, from, to);
    cairo_restore(cr);
  };
  corner(x + w - rx, y + ry, -M_PI / 2, 0);
  corner(x + w - rx, y + h - ry, 0, M_PI / 2);
  corner(x + rx, y + h - ry, M_PI / 2, M_PI);
  corner(x + rx, y + ry, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

}  // namespace

// The colour is packed as 0xAARRGGBB with alpha not multiplied in: 0x80FF0000 becomes red 1.0 at
// alpha 128/255.
void CairoPainter::SetColor(Color c) {
  cairo_set_source_rgba(cr_, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                        (c & 0xFF) / 255.0, ((c >> 24) & 0xFF) / 255.0);
}

void CairoPainter::FillRect(const FillRectOp& op) {
  SetColor(op.color);
  cairo_rectangle(cr_, op.rect.left, op.rect.top, op.rect.Width(), op.rect.Height());
  cairo_fill(cr_);
}

void CairoPainter::FillRoundRect(const FillRoundRectOp& op) {
  SetColor(op.color);
  RoundedPath(cr_, op.rect.left, op.rect.top, op.rect.Width(), op.rect.Height(), op.round);
  cairo_fill(cr_);
}

void CairoPainter::DrawBorder(const BorderOp& op) {
  SetColor(op.color);
  const Rect& r = op.rect;
  const Rect& w = op.widths;
  if (op.round.width > 0 && op.round.height > 0) {
    double lw = std::max(1, w.left);
    cairo_set_line_width(cr_, lw);
    // A stroke lies half on each side of its path, so the path moves in by half the width: with
    // left 10 and lw 2 it runs at 11 and inks 10 to 12.
    RoundedPath(cr_, r.left + lw / 2, r.top + lw / 2, r.Width() - lw, r.Height() - lw, op.round);
    cairo_stroke(cr_);
    return;
  }
  // The strips go into one path and one fill, so a corner shared by two is painted once and a
  // translucent colour does not darken there.
  if (w.left > 0) cairo_rectangle(cr_, r.left, r.top, w.left, r.Height());
  if (w.right > 0) cairo_rectangle(cr_, r.right - w.right, r.top, w.right, r.Height());
  if (w.top > 0) cairo_rectangle(cr_, r.left, r.top, r.Width(), w.top);
  if (w.bottom > 0) cairo_rectangle(cr_, r.left, r.bottom - w.bottom, r.Width(), w.bottom);
  cairo_fill(cr_);
}

namespace {

// Moves a user-space point to the nearest device pixel corner.
void SnapToDevicePixels(cairo_t* cr, double& x, double& y) {
  // At a scale of 1.5, x = 5 maps to 7.5, rounds to 8 and returns as about 5.33.
  cairo_user_to_device(cr, &x, &y);
  x = std::round(x);
  y = std::round(y);
  cairo_device_to_user(cr, &x, &y);
}

}  // namespace

void CairoPainter::DrawImage(const ImageOp& op) {
  if (!op.image || op.image->pixels.empty()) return;
  const DecodedImage& img = *op.image;
  // Cairo only reads the pixels; the surface is gone before this returns.
  SurfacePtr surface(cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(img.pixels.data())),
      CAIRO_FORMAT_ARGB32, img.width, img.height, img.width * 4));
  for (const ImagePiece& piece : SplitImageOp(op)) {
    // A sub-surface keeps the filter from sampling the neighbouring slice.
    SurfacePtr part(cairo_surface_create_for_rectangle(
        surface.get(), piece.source.left, piece.source.top, piece.source.Width(),
        piece.source.Height()));
    // At a fractional scale a slice edge falls inside a device pixel; two
    // slices each covering part of it leave a light seam. Both take the
    // same rounded edge instead, so neighbours meet exactly.
    double x0 = piece.dest.left, y0 = piece.dest.top;
    double x1 = piece.dest.right, y1 = piece.dest.bottom;
    SnapToDevicePixels(cr_, x0, y0);
    SnapToDevicePixels(cr_, x1, y1);
    // A slice may round to nothing; a zero scale would put the context into an error state.
    if (x1 <= x0 || y1 <= y0) continue;
    cairo_save(cr_);
    cairo_rectangle(cr_, x0, y0, x1 - x0, y1 - y0);
    cairo_clip(cr_);
    cairo_translate(cr_, x0, y0);
    cairo_scale(cr_, (x1 - x0) / piece.source.Width(), (y1 - y0) / piece.source.Height());
    // The source takes the matrix in force now, so the translate and scale must come first.
    cairo_set_source_surface(cr_, part.get(), 0, 0);
    // Samples past the edge repeat the border pixel instead of fading to transparent.
    cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
    cairo_paint_with_alpha(cr_, op.alpha / 255.0);
    cairo_restore(cr_);
  }
}

void CairoPainter::DrawText(const TextOp& op) {
  if (op.lines.empty()) return;
  cairo_save(cr_);
  cairo_rectangle(cr_, op.rect.left, op.rect.top, op.rect.Width(), op.rect.Height());
  cairo_clip(cr_);
  SetColor(op.color);
  PangoLayout* layout = pango_cairo_create_layout(cr_);
  ApplyFontToLayout(layout, op.font);
  for (const TextLine& line : op.lines) {
    std::string utf8 = WideToUtf8(line.text);
    pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
    cairo_move_to(cr_, line.origin.x, line.origin.y);
    pango_cairo_show_layout(cr_, layout);
  }
  g_object_unref(layout);
  cairo_restore(cr_);
}

void CairoPainter::PushClip(const PushClipOp& op) {
  cairo_save(cr_);
  RoundedPath(cr_, op.rect.left, op.rect.top, op.rect.Width(), op.rect.Height(), op.round);
  cairo_clip(cr_);
}

void CairoPainter::PopClip() { cairo_restore(cr_); }

void CairoPainter::PushLayer(const PushLayerOp& op) {
  // The alpha travels with the group; PopLayer reads it back.
  cairo_push_group(cr_);
  alphaStack_.push_back(op.alpha);
}

void CairoPainter::PopLayer() {
  std::uint8_t alpha = 255;
  if (!alphaStack_.empty()) {
    alpha = alphaStack_.back();
    alphaStack_.pop_back();
  }
  cairo_pop_group_to_source(cr_);
  // The group is painted as a whole, so overlapping ops inside it fade together.
  cairo_paint_with_alpha(cr_, alpha / 255.0);
}

}  // namespace tk
