/*
 * Records the window's draw ops once in layout pixels, then replays them through a scaled Cairo
 * context onto an image that is written out as PNG.
 */
#include "toolkit/headless/png_export.h"

#include <cairo.h>

#include <cmath>

#include "toolkit/headless/cairo_painter.h"

namespace tk {

bool RenderWindowToPng(Window& window, const std::string& path, double scale) {
  window.SetScale(scale);
  DrawList ops;
  window.Paint(ops);
  Size size = window.WindowSize();
  if (size.width <= 0 || size.height <= 0) return false;
  // Rounded to whole device pixels: a width of 101 at scale 1.5 gives 151.5, so 152.
  const int width = static_cast<int>(std::lround(size.width * scale));
  const int height = static_cast<int>(std::lround(size.height * scale));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  {
    // The scope ends the painter while the context it draws on still exists.
    CairoPainter painter(cr);
    Replay(ops, painter);
  }
  cairo_destroy(cr);
  bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

}  // namespace tk
