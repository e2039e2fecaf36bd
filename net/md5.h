// MD5 (RFC 1321) rendered as 32 lower-case hexadecimal characters. Used to
// sign statistics events, to derive the machine id and to name the download
// cache's files after their URL. No shared state: a context belongs to the
// one computation that owns it, so any number of threads may hash at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class Md5Context {
 public:
  Md5Context() { Reset(); }

  // Back to the initial chaining state; clears the finished flag.
  void Reset();
  // Adds `length` bytes. Ignored once the digest has been finished.
  void Update(const void* data, std::size_t length);
  // Finishes the computation on the first call; every call returns the same
  // 32-character digest text.
  std::string HexDigest();

 private:
  void Transform(const std::uint8_t block[64]);

  std::uint32_t state_[4];
  std::uint64_t bitCount_;
  std::uint8_t buffer_[64];
  std::uint8_t digest_[16];
  bool finished_;
};

// Digest text of the whole of `text` (its bytes, no terminating NUL).
std::string Md5Hex(const std::string& text);
