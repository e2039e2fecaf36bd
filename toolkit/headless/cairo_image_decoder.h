// Decodes PNG bytes with Cairo into premultiplied BGRA pixels.
#pragma once

#include "toolkit/core/backend.h"

namespace tk {

class CairoImageDecoder : public ImageDecoder {
 public:
  std::shared_ptr<const DecodedImage> Decode(const std::string& bytes) override;
};

}  // namespace tk
