// Decodes image bytes (PNG, and whatever else GDI+ reads) into
// premultiplied BGRA pixels.
//
// Thread: any thread while GDI+ runs; it keeps no state.
#pragma once

#include "toolkit/core/backend.h"

namespace tk::win {

class GdiplusImageDecoder : public ImageDecoder {
 public:
  std::shared_ptr<const DecodedImage> Decode(const std::string& bytes) override;
};

}  // namespace tk::win
