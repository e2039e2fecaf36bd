// Replays the toolkit's draw ops with GDI+ onto a premultiplied 32-bit
// surface (the layered window's DIB), keeping per-pixel alpha intact.
//
// Thread: UI thread. Ownership: `target` and `fonts` are borrowed and must
// outlive the painter. Clips and layers are balanced by their pops; any
// layer still open when the painter is destroyed is dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "toolkit/core/draw_ops.h"
#include "toolkit/win/font_cache.h"
#include "toolkit/win/gdiplus_include.h"

namespace tk::win {

class GdiplusPainter : public Painter {
 public:
  // `scale`: device pixels per layout pixel of the target (the ops are in
  // layout pixels; 1.5 at 144 DPI).
  GdiplusPainter(Gdiplus::Bitmap& target, FontCache& fonts, double scale = 1.0);
  ~GdiplusPainter() override;

  void FillRect(const FillRectOp& op) override;
  void FillRoundRect(const FillRoundRectOp& op) override;
  void DrawBorder(const BorderOp& op) override;
  void DrawImage(const ImageOp& op) override;
  void DrawText(const TextOp& op) override;
  void PushClip(const PushClipOp& op) override;
  void PopClip() override;
  void PushLayer(const PushLayerOp& op) override;
  void PopLayer() override;

 private:
  // One drawing surface: the target, or an off-screen layer composited
  // onto the one below it with `alpha` when popped.
  struct Surface {
    std::unique_ptr<Gdiplus::Bitmap> bitmap;  // null for the target
    std::unique_ptr<Gdiplus::Graphics> graphics;
    std::vector<Gdiplus::GraphicsState> clips;
    std::uint8_t alpha = 255;
  };
  Gdiplus::Graphics& G() { return *surfaces_.back().graphics; }
  std::unique_ptr<Gdiplus::Graphics> MakeGraphics(Gdiplus::Image* image) const;
  Gdiplus::Rect DeviceRect(const Rect& r) const;

  FontCache& fonts_;
  int width_;   // device pixels
  int height_;
  float scale_;
  std::vector<Surface> surfaces_;
};

}  // namespace tk::win
