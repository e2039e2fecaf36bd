// Where skin files come from. The program reads them from the skin package
// in its resources; tests may read them from a folder.
#pragma once

#include <optional>
#include <string>

namespace tk {

class SkinFileSource {
 public:
  virtual ~SkinFileSource() = default;
  // The bytes of the entry with the given path (any separator form; it is
  // normalised first), or nothing when there is no such entry.
  virtual std::optional<std::string> ReadFile(const std::string& path) const = 0;
};

}  // namespace tk
