// The ZIP records both package readers parse the same way: the random
// access reader (zip_reader.h) and the reader of a package that is still
// arriving (zip_stream.h). Keeping one parser keeps the two from ever
// disagreeing about where an item's data begins and ends.
//
// Pure functions over byte buffers; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zip_format {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kDescriptorSignature = 0x08074b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kCentralSize = 46;
// The longest data descriptor: signature, CRC and two 64-bit sizes.
constexpr std::size_t kMaxDescriptorSize = 24;
constexpr unsigned kMethodStored = 0;
constexpr unsigned kMethodDeflated = 8;
constexpr unsigned kMethodZstd = 93;  // Zstandard frames (item_decoder.h)
constexpr unsigned kFlagEncrypted = 1;
constexpr unsigned kFlagDescriptor = 8;  // CRC and sizes follow the data
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint32_t kZip64Marker = 0xffffffffu;

inline std::uint16_t Get16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t Get32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t Get64(const unsigned char* p) {
  return static_cast<std::uint64_t>(Get32(p)) | (static_cast<std::uint64_t>(Get32(p + 4)) << 32);
}

// A local file header. With kFlagDescriptor the CRC and sizes here are
// usually zero and the descriptor after the data holds the real ones.
struct LocalHeader {
  unsigned flags = 0;
  unsigned method = 0;
  std::uint32_t dosDateTime = 0;
  std::uint32_t crc = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t size = 0;
  std::size_t nameSize = 0;
  std::size_t extraSize = 0;
  bool zip64 = false;  // carries a zip64 extra field

  std::uint64_t HeaderSize() const { return kLocalSize + nameSize + extraSize; }
  bool HasDescriptor() const { return (flags & kFlagDescriptor) != 0; }
};

// Reads the fixed part (kLocalSize bytes at `p`); false when it does not
// begin with the local header signature.
bool ParseLocalFixed(const unsigned char* p, LocalHeader* header);

// Takes the 64-bit sizes from the header's extra field (`extraSize` bytes
// at `extra`) for the sizes that say kZip64Marker; false when a marked size
// has no value there.
bool ApplyLocalZip64(const unsigned char* extra, LocalHeader* header);

// The data descriptor at `p` (`available` bytes, at most
// kMaxDescriptorSize are looked at) whose sizes are `compressedSize` and
// `size`: with or without its signature, with 32-bit or 64-bit sizes (the
// 64-bit form first when `zip64`). Its length and CRC, or length 0 when no
// form has these sizes.
struct Descriptor {
  std::size_t length = 0;
  std::uint32_t crc = 0;
};
Descriptor MatchDescriptor(const unsigned char* p, std::size_t available, bool zip64,
                           std::uint64_t compressedSize, std::uint64_t size);

}  // namespace zip_format
