/*
 * Keeps one block of pixels that GDI and GDI+ both reach. Begin clears it and returns the bitmap
 * to draw on, then Present or Blit shows the result; memory is reallocated only when the size
 * changes.
 */
#include "toolkit/win/layered_surface.h"

#include <cstring>

namespace tk::win {

LayeredSurface::~LayeredSurface() { Release(); }

void LayeredSurface::Release() {
  // The wrapper goes first because it points into the DIB's memory. The earlier bitmap is then
  // selected back, since a DIB still selected into a DC cannot be deleted.
  bitmap_.reset();
  if (dc_ && previous_) ::SelectObject(dc_.get(), previous_);
  previous_ = nullptr;
  dib_.reset();
  dc_.reset();
  bits_ = nullptr;
  size_ = {};
}

Gdiplus::Bitmap* LayeredSurface::Begin(Size size) {
  if (size.width <= 0 || size.height <= 0) return nullptr;
  // Release also resets size_ and bitmap_, so after a failed attempt the next call builds
  // everything again.
  if (size != size_ || !bitmap_) {
    Release();
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = size.width;
    info.bmiHeader.biHeight = -size.height;  // top-down, like the draw ops
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    ScreenDc screen;
    dc_.reset(::CreateCompatibleDC(screen.get()));
    if (!dc_) return nullptr;
    dib_.reset(::CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits_, nullptr, 0));
    if (!dib_ || !bits_) {
      Release();
      return nullptr;
    }
    previous_ = ::SelectObject(dc_.get(), dib_.get());
    bitmap_ = std::make_unique<Gdiplus::Bitmap>(size.width, size.height, size.width * 4,
                                                PixelFormat32bppPARGB, static_cast<BYTE*>(bits_));
    size_ = size;
  }
  ::GdiFlush();
  // Batched GDI work is finished by now, so it cannot land on the cleared pixels.
  std::memset(bits_, 0, static_cast<size_t>(size_.width) * size_.height * 4);
  return bitmap_.get();
}

bool LayeredSurface::Present(HWND hwnd) {
  if (!bitmap_) return false;
  ::GdiFlush();
  SIZE size{size_.width, size_.height};
  POINT origin{0, 0};
  // A constant alpha of 255 leaves the blending to each pixel's own alpha.
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  ScreenDc screen;
  return ::UpdateLayeredWindow(hwnd, screen.get(), nullptr, &size, dc_.get(), &origin, 0, &blend,
                               ULW_ALPHA) != FALSE;
}

void LayeredSurface::Blit(HDC target) const {
  if (!bitmap_) return;
  ::GdiFlush();
  ::BitBlt(target, 0, 0, size_.width, size_.height, dc_.get(), 0, 0, SRCCOPY);
}

}  // namespace tk::win
