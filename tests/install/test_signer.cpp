#include "tests/install/test_signer.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <optional>

#include "install/package/release_manifest.h"

// Owns the OpenSSL key. The pointer is null when generation fails, which EVP_PKEY_free accepts.
struct TestSigner::Key {
  Key() : pkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}
  ~Key() { EVP_PKEY_free(pkey); }
  EVP_PKEY* pkey;
};

TestSigner::TestSigner() : key_(new Key) { EXPECT_NE(key_->pkey, nullptr); }

// Defaulted here because unique_ptr can delete Key only where the type is complete.
TestSigner::~TestSigner() = default;

PackagePublicKey TestSigner::PublicKey() const {
  PackagePublicKey bytes{};
  // Passed in as the buffer's capacity and overwritten with the key's length.
  std::size_t size = bytes.size();
  EXPECT_EQ(EVP_PKEY_get_raw_public_key(key_->pkey, bytes.data(), &size), 1);
  return bytes;
}

std::string TestSigner::SignManifest(const std::string& manifest) const {
  const std::string message = ReleaseSignedMessage(manifest);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                 EVP_MD_CTX_free);
  std::string signature(kPackageSignatureSize, '\0');
  std::size_t size = signature.size();
  // The digest argument stays null because Ed25519 does its own hashing; the message must then be
  // signed in one call.
  EXPECT_EQ(EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_->pkey), 1);
  EXPECT_EQ(EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(&signature[0]), &size,
                           reinterpret_cast<const unsigned char*>(message.data()),
                           message.size()),
            1);
  EXPECT_EQ(size, kPackageSignatureSize);
  return signature;
}

std::string TestSigner::ManifestFor(const std::string& product, const std::string& version,
                                    const std::string& package, const std::string& platform,
                                    const std::string& expires) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EXPECT_EQ(EVP_Digest(package.data(), package.size(), digest, &length, EVP_sha512(), nullptr), 1);
  return "product=" + product + "\nversion=" + version + "\nsize=" + std::to_string(package.size()) +
         "\nsha512=" + DigestHex(std::string(reinterpret_cast<const char*>(digest), length)) + "\n" +
         (platform.empty() ? "" : "platform=" + platform + "\n") +
         (expires.empty() ? "" : "expires=" + expires + "\n");
}
