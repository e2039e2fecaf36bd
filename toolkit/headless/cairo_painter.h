// Replays the toolkit's draw ops on a Cairo context. Used by the headless
// renderer and reusable by any host that has a cairo_t (the GTK window).
//
// Thread: the thread that owns `cr`. Ownership: `cr` is borrowed and must
// outlive the painter; clips and layers pushed by ops are balanced by their
// pops, the painter adds no state of its own to `cr` after each op.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <vector>

#include "toolkit/core/draw_ops.h"

namespace tk {

class CairoPainter : public Painter {
 public:
  explicit CairoPainter(cairo_t* cr) : cr_(cr) {}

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
  void SetColor(Color color);
  cairo_t* cr_;
  std::vector<std::uint8_t> alphaStack_;
};

}  // namespace tk
