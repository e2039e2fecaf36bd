// The publisher's key and Ed25519 (RFC 8032, pure Ed25519) signatures made
// with it, through OpenSSL. What is signed is the release manifest
// (release_manifest.h), which names the package's SHA-512.
//
// The public key is written as the 32 raw key bytes in 64 hex digits (the
// profile's package_public_key). scripts/sign_package.py makes key pairs.
//
// Stateless; any thread. Failures are results, never exceptions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

constexpr std::size_t kPackagePublicKeySize = 32;
constexpr std::size_t kPackageSignatureSize = 64;

using PackagePublicKey = std::array<std::uint8_t, kPackagePublicKeySize>;

// The value of one hex digit (either case); -1 for any other character.
constexpr int PackageKeyHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// True for the text a profile may hold as its key: empty (no check) or
// exactly the 64 hex digits ParsePackagePublicKey accepts. Usable at compile
// time, so a build with a key that would not parse fails instead of shipping
// an installer that takes packages unchecked.
constexpr bool IsPackageKeyText(const char* text) {
  std::size_t count = 0;
  for (; text[count]; ++count) {
    if (PackageKeyHexDigit(text[count]) < 0) return false;
  }
  return count == 0 || count == 2 * kPackagePublicKeySize;
}

// The key from its 64 hex digits (either case, nothing else around them);
// nullopt for any other text.
std::optional<PackagePublicKey> ParsePackagePublicKey(const std::string& hex);

enum class SignatureCheck {
  kValid,       // the signature of exactly these bytes by the key
  kMalformed,   // not exactly kPackageSignatureSize bytes
  kMismatch,    // other bytes, another key, or a damaged signature
};

// Checks the raw Ed25519 `signature` of `message` by `key`.
SignatureCheck CheckSignature(const std::string& message, const std::string& signature,
                              const PackagePublicKey& key);

// The SHA-512 (64 raw bytes) of the file at `path`, read block by block
// (a package may be a gigabyte); nullopt when it cannot be opened or read
// to its end.
std::optional<std::string> FileSha512(const std::wstring& path);

// "valid", "malformed", "mismatch": for the log.
const char* SignatureCheckName(SignatureCheck check);
