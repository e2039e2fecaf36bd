/*
 * Turns PNG bytes in memory into a pixel vector: Cairo pulls the bytes through a read callback,
 * and the decoded surface is then painted onto a second one laid over the vector. Input that Cairo
 * rejects gives null.
 */
#include "toolkit/headless/cairo_image_decoder.h"

#include <cairo.h>
#include <cstring>

namespace tk {
namespace {

struct ReadCursor {
  const std::string* bytes;
  size_t position;
};

cairo_status_t ReadFromString(void* closure, unsigned char* data, unsigned int length) {
  auto* cursor = static_cast<ReadCursor*>(closure);
  // Cairo wants exactly length bytes or an error: with 5 left, a request for 8 fails and copies
  // nothing.
  if (cursor->bytes->size() - cursor->position < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, cursor->bytes->data() + cursor->position, length);
  cursor->position += length;
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::shared_ptr<const DecodedImage> CairoImageDecoder::Decode(const std::string& bytes) {
  ReadCursor cursor{&bytes, 0};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(ReadFromString, &cursor);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  // Whatever format the PNG had, copy it through an ARGB32 surface.
  const int w = cairo_image_surface_get_width(surface);
  const int h = cairo_image_surface_get_height(surface);
  auto image = std::make_shared<DecodedImage>();
  image->width = w;
  image->height = h;
  image->pixels.assign(static_cast<size_t>(w) * h, 0);
  cairo_surface_t* target = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(image->pixels.data()), CAIRO_FORMAT_ARGB32, w, h, w * 4);
  cairo_t* cr = cairo_create(target);
  // SOURCE replaces the target pixels, colour and alpha alike, instead of blending with them.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  // Pending drawing must reach the vector before the surface goes.
  cairo_surface_flush(target);
  cairo_surface_destroy(target);
  cairo_surface_destroy(surface);
  return image;
}

}  // namespace tk
