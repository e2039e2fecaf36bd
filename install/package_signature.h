// Detached signatures of the product package: the publisher signs the
// package, the installer checks the downloaded file before anything of it
// is extracted (when the profile names a key).
//
// The signature file, published beside the package as "<package URL>.sig",
// is exactly kPackageSignatureSize bytes: the raw Ed25519 signature
// (RFC 8032, pure Ed25519) of the message
//     "installer-package-signature-v1" NUL  SHA-512(package file)
// 31 + 64 bytes. Ed25519 takes its message in one piece and the package may
// be a gigabyte, so what is signed is the file's digest: the file is read
// once, block by block, and never held in memory. The fixed prefix keeps a
// signature made for this purpose from meaning anything elsewhere.
// scripts/sign_package.py makes key pairs and signatures in this form.
//
// The public key is written as the 32 raw key bytes in 64 hex digits (the
// profile's package_public_key).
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

// The message a package's signature is made over (prefix and digest);
// nullopt when the file cannot be opened or read to its end.
std::optional<std::string> PackageSignedMessage(const std::wstring& package);

enum class SignatureCheck {
  kValid,       // the signature of this file's bytes by the key
  kMalformed,   // not exactly kPackageSignatureSize bytes
  kUnreadable,  // the package file could not be read
  kMismatch,    // another file, another key, or a damaged signature
};

// Checks `signature` (the .sig file's bytes) for the file at `package`.
SignatureCheck CheckPackageSignature(const std::wstring& package, const std::string& signature,
                                     const PackagePublicKey& key);

// The same check for a package whose SHA-512 (64 raw bytes) was taken
// while it was read for another purpose (the streaming extraction's digest
// of exactly the bytes it extracted); kUnreadable when `sha512` is not a
// digest.
SignatureCheck CheckPackageDigestSignature(const std::string& sha512, const std::string& signature,
                                           const PackagePublicKey& key);

// "valid", "malformed", "package unreadable", "mismatch": for the log.
const char* SignatureCheckName(SignatureCheck check);
