#include "install/archive/digest.h"

#include <openssl/evp.h>

#include <cstdio>
#include <vector>

#include "sys/files.h"

struct Digest::Context {
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  ~Context() { EVP_MD_CTX_free(md); }
};

Digest::Digest(Kind kind) : context_(std::make_unique<Context>()) {
  ok_ = context_->md &&
        EVP_DigestInit_ex(context_->md, kind == Kind::kSha256 ? EVP_sha256() : EVP_sha512(), nullptr) == 1;
}

Digest::~Digest() = default;

void Digest::Add(const void* data, std::size_t size) {
  if (ok_ && size > 0) ok_ = EVP_DigestUpdate(context_->md, data, size) == 1;
}

std::string Digest::Finish() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const bool done = ok_ && EVP_DigestFinal_ex(context_->md, digest, &length) == 1;
  ok_ = false;
  if (!done) return {};
  return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string Digest::FinishHex() { return HexOf(Finish()); }

std::string HexOf(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * bytes.size());
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

std::optional<std::string> FileDigest(const std::wstring& path, Digest::Kind kind) {
  ScopedFile file = OpenFile(path, "rb");
  if (!file) return std::nullopt;
  Digest digest(kind);
  std::vector<unsigned char> block(256 * 1024);
  for (;;) {
    const std::size_t got = std::fread(block.data(), 1, block.size(), file.get());
    digest.Add(block.data(), got);
    if (got < block.size()) break;
  }
  if (std::ferror(file.get())) return std::nullopt;
  std::string bytes = digest.Finish();
  if (bytes.empty()) return std::nullopt;
  return bytes;
}
