// The pixels of a layered window: a top-down 32-bit premultiplied DIB
// section selected into a memory DC, with a GDI+ bitmap over the same
// memory, pushed to the screen with UpdateLayeredWindow (per-pixel alpha).
//
// Thread: the window's UI thread. Ownership: owns the DIB, the DC and the
// GDI+ wrapper; GDI+ must be running while it exists.
#pragma once

#include "toolkit/win/win_sdk.h"

#include <memory>

#include "toolkit/core/geometry.h"
#include "toolkit/win/gdiplus_include.h"
#include "toolkit/win/win_handles.h"

namespace tk::win {

class LayeredSurface {
 public:
  LayeredSurface() = default;
  ~LayeredSurface();
  LayeredSurface(const LayeredSurface&) = delete;
  LayeredSurface& operator=(const LayeredSurface&) = delete;

  // Makes the surface `size` (reusing it when unchanged) and clears it to
  // fully transparent. Null when the DIB cannot be made.
  Gdiplus::Bitmap* Begin(Size size);
  // Shows the surface as the whole window `hwnd` at its current position.
  bool Present(HWND hwnd);
  // Copies the surface to `target` at (0, 0), for windows that are not
  // layered and paint in WM_PAINT.
  void Blit(HDC target) const;

 private:
  void Release();

  Size size_;
  UniqueMemoryDc dc_;
  UniqueBitmap dib_;
  HGDIOBJ previous_ = nullptr;
  void* bits_ = nullptr;
  std::unique_ptr<Gdiplus::Bitmap> bitmap_;
};

}  // namespace tk::win
