// What the stream extractor reads from: bytes at an offset of a file that
// may still be growing. The stream owns no file; its callers hand it one
// (stream_files.h's PathByteSource, or bytes in memory in the tests).
#pragma once

#include <cstddef>
#include <cstdint>

// Reading a file that may still be growing. Any thread, one at a time.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Copies up to `size` bytes from `offset` into `buffer`: how many there
  // are (fewer, even 0, when the file is not that long yet), or -1 when
  // the file cannot be read.
  virtual std::int64_t ReadAt(std::int64_t offset, unsigned char* buffer, std::size_t size) = 0;
};
