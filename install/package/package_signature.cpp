#include "install/package/package_signature.h"

#include <openssl/evp.h>

#include <memory>
#include <vector>

#include "install/archive/digest.h"
#include "sys/files.h"

namespace {

struct DigestContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using ScopedDigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using ScopedKey = std::unique_ptr<EVP_PKEY, KeyFree>;

}  // namespace

std::optional<PackagePublicKey> ParsePackagePublicKey(const std::string& hex) {
  if (hex.size() != 2 * kPackagePublicKeySize) return std::nullopt;
  PackagePublicKey key{};
  for (std::size_t i = 0; i < key.size(); ++i) {
    const int high = PackageKeyHexDigit(hex[2 * i]), low = PackageKeyHexDigit(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    key[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return key;
}

std::optional<std::string> FileSha512(const std::wstring& path) {
  return FileDigest(path, Digest::Kind::kSha512);
}

SignatureCheck CheckSignature(const std::string& message, const std::string& signature,
                              const PackagePublicKey& key) {
  if (signature.size() != kPackageSignatureSize) return SignatureCheck::kMalformed;
  ScopedKey publicKey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
  ScopedDigestContext context(EVP_MD_CTX_new());
  // Ed25519 hashes internally: no digest is named, and the message goes in
  // one call.
  if (!publicKey || !context ||
      EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1) {
    return SignatureCheck::kMismatch;
  }
  const int verified = EVP_DigestVerify(
      context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
      reinterpret_cast<const unsigned char*>(message.data()), message.size());
  return verified == 1 ? SignatureCheck::kValid : SignatureCheck::kMismatch;
}

const char* SignatureCheckName(SignatureCheck check) {
  switch (check) {
    case SignatureCheck::kValid:
      return "valid";
    case SignatureCheck::kMalformed:
      return "malformed";
    case SignatureCheck::kMismatch:
      return "mismatch";
  }
  return "unknown";
}
