#include "toolkit/win/gdiplus_image_decoder.h"

#include <cstring>

#include "toolkit/win/gdiplus_include.h"
#include "toolkit/win/win_handles.h"

namespace tk::win {

std::shared_ptr<const DecodedImage> GdiplusImageDecoder::Decode(const std::string& bytes) {
  if (bytes.empty()) return nullptr;
  // A stream over a private copy of the bytes (CreateStreamOnHGlobal exists
  // on every Windows the program runs on; the stream frees the memory).
  UniqueGlobal memory(::GlobalAlloc(GMEM_MOVEABLE, bytes.size()));
  if (!memory) return nullptr;
  void* target = ::GlobalLock(memory.get());
  if (!target) return nullptr;
  std::memcpy(target, bytes.data(), bytes.size());
  ::GlobalUnlock(memory.get());
  ComPtr<IStream> stream;
  if (FAILED(::CreateStreamOnHGlobal(memory.get(), TRUE, stream.Receive()))) return nullptr;
  memory.release();  // the stream owns it now

  Gdiplus::Bitmap bitmap(stream.get());
  if (bitmap.GetLastStatus() != Gdiplus::Ok) return nullptr;
  const int w = static_cast<int>(bitmap.GetWidth());
  const int h = static_cast<int>(bitmap.GetHeight());
  if (w <= 0 || h <= 0) return nullptr;

  auto image = std::make_shared<DecodedImage>();
  image->width = w;
  image->height = h;
  image->pixels.assign(static_cast<size_t>(w) * h, 0);
  // GDI+ converts into our buffer directly: user-supplied scan lines.
  Gdiplus::BitmapData data{};
  data.Width = w;
  data.Height = h;
  data.Stride = w * 4;
  data.PixelFormat = PixelFormat32bppPARGB;
  data.Scan0 = image->pixels.data();
  Gdiplus::Rect all(0, 0, w, h);
  if (bitmap.LockBits(&all, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf,
                      PixelFormat32bppPARGB, &data) != Gdiplus::Ok)
    return nullptr;
  bitmap.UnlockBits(&data);
  return image;
}

}  // namespace tk::win
