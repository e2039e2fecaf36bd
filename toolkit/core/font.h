// A resolved font: the face the backend should use and its pixel size.
#pragma once

#include <string>

namespace tk {

struct FontSpec {
  std::wstring face;   // already resolved ("system" never reaches a backend)
  int size = 12;       // character height in pixels
  bool bold = false;
  bool underline = false;
  bool italic = false;
  bool operator==(const FontSpec& o) const {
    return face == o.face && size == o.size && bold == o.bold && underline == o.underline &&
           italic == o.italic;
  }
};

}  // namespace tk
