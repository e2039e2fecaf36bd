// Skin XML and the value syntaxes of its attributes, without the archive
// around them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fuzz/skin_values.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ExerciseSkinXml(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
