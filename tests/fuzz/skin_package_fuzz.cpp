// The skin package as the toolkit reads it: the archive in memory, every
// entry read, every XML entry parsed and its attribute values put through
// the value syntaxes. Only crashes and sanitizer reports count here.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fuzz/skin_values.h"
#include "toolkit/core/skin_package.h"
#include "toolkit/core/skin_xml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<tk::SkinPackage> package = tk::SkinPackage::OpenFromMemory(data, size);
  if (!package) return 0;
  for (const std::string& path : package->EntryPaths()) {
    std::optional<std::string> bytes = package->ReadFile(path);
    if (bytes) ExerciseSkinXml(*bytes);
  }
  return 0;
}
