// SHA-256 and SHA-512 over bytes fed in pieces: the package's digest, the
// entries file's and each item's. Not thread-safe; one owner at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

class Digest {
 public:
  enum class Kind { kSha256, kSha512 };
  explicit Digest(Kind kind);
  ~Digest();
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;

  void Add(const void* data, std::size_t size);
  // The digest's raw bytes, once; empty when hashing failed.
  std::string Finish();
  // The same in lowercase hex.
  std::string FinishHex();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
  bool ok_ = false;
};

// `bytes` in lowercase hex.
std::string HexOf(const std::string& bytes);

// The digest of the file at `path`; nullopt when it cannot be read whole.
std::optional<std::string> FileDigest(const std::wstring& path, Digest::Kind kind);
