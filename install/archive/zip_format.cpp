#include "install/archive/zip_format.h"

namespace zip_format {

bool ParseLocalFixed(const unsigned char* p, LocalHeader* header) {
  if (Get32(p) != kLocalSignature) return false;
  header->flags = Get16(p + 6);
  header->method = Get16(p + 8);
  header->dosDateTime = Get32(p + 10);
  header->crc = Get32(p + 14);
  header->compressedSize = Get32(p + 18);
  header->size = Get32(p + 22);
  header->nameSize = Get16(p + 26);
  header->extraSize = Get16(p + 28);
  header->zip64 = false;
  return true;
}

bool ApplyLocalZip64(const unsigned char* extra, LocalHeader* header) {
  const bool size_marked = header->size == kZip64Marker;
  const bool compressed_marked = header->compressedSize == kZip64Marker;
  std::size_t at = 0;
  while (at + 4 <= header->extraSize) {
    const std::uint16_t id = Get16(extra + at);
    const std::size_t length = Get16(extra + at + 2);
    const std::size_t body = at + 4;
    if (body + length > header->extraSize) break;
    if (id == kZip64ExtraId) {
      header->zip64 = true;
      // A local header's zip64 field holds both sizes, size first; some
      // writers give only the marked ones, in the same order.
      std::size_t field = body;
      const std::size_t stop = body + length;
      if (length >= 16) {
        if (size_marked) header->size = Get64(extra + body);
        if (compressed_marked) header->compressedSize = Get64(extra + body + 8);
        return true;
      }
      if (size_marked) {
        if (field + 8 > stop) return false;
        header->size = Get64(extra + field);
        field += 8;
      }
      if (compressed_marked) {
        if (field + 8 > stop) return false;
        header->compressedSize = Get64(extra + field);
      }
      return true;
    }
    at = body + length;
  }
  return !size_marked && !compressed_marked;
}

Descriptor MatchDescriptor(const unsigned char* p, std::size_t available, bool zip64,
                           std::uint64_t compressedSize, std::uint64_t size) {
  if (available > kMaxDescriptorSize) available = kMaxDescriptorSize;
  const bool signed_first = available >= 4 && Get32(p) == kDescriptorSignature;
  // Forms in order of likelihood: the signature when it is there (a CRC
  // that happens to equal it is tried without), the width the header hints.
  for (int s = 0; s < 2; ++s) {
    const bool with_signature = (s == 0) == signed_first;
    if (with_signature && !signed_first) continue;
    const std::size_t skip = with_signature ? 4 : 0;
    for (int w = 0; w < 2; ++w) {
      const bool wide = (w == 0) == zip64;
      const std::size_t length = skip + 4 + (wide ? 16 : 8);
      if (length > available) continue;
      const unsigned char* at = p + skip;
      const std::uint64_t compressed = wide ? Get64(at + 4) : Get32(at + 4);
      const std::uint64_t uncompressed = wide ? Get64(at + 12) : Get32(at + 8);
      if (compressed == compressedSize && uncompressed == size) return {length, Get32(at)};
    }
  }
  return {};
}

}  // namespace zip_format
