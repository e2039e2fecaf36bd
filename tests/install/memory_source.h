// A package that arrives in memory: the stream reader sees only the first
// `visible` bytes, as a reader of a partial file sees only what the
// download has written so far.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "install/archive/zip_stream.h"

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)), visible_(bytes_.size()) {}
  void SetVisible(std::size_t visible) { visible_ = std::min(visible, bytes_.size()); }
  // The transfer started over with other bytes.
  void Replace(std::string bytes) {
    bytes_ = std::move(bytes);
    visible_ = 0;
  }
  const std::string& bytes() const { return bytes_; }
  std::int64_t ReadAt(std::int64_t offset, unsigned char* buffer, std::size_t size) override {
    if (offset < 0) return -1;
    const std::size_t at = static_cast<std::size_t>(offset);
    if (at >= visible_) return 0;
    const std::size_t n = std::min(size, visible_ - at);
    std::memcpy(buffer, bytes_.data() + at, n);
    return static_cast<std::int64_t>(n);
  }

 private:
  std::string bytes_;
  std::size_t visible_;
};
