// The package signature check against signatures made here with keys made
// for the run (the loopback tests check signatures of scripts/sign_package.py).
#include "install/package_signature.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>

#include "tests/install/test_signer.h"
#include "tests/test_environment.h"

namespace {

// A package larger than one read block, so the digest covers every block.
std::string PackageBytes() {
  // The size is 614407 bytes, an odd number, so the last read block is a partial one for any even
  // block size.
  std::string bytes(600 * 1024 + 7, '\0');
  // 251 is prime, so the pattern repeats only after 251 bytes (0, 7, 14, ...) and does not line up
  // with blocks of a power of two; a block read twice or left out would change the digest.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  return bytes;
}

TEST(PackageSignatureTest, OnlyTheSignatureOfTheseBytesByThisKeyIsValid) {
  ScopedTempDir temp;
  const std::wstring package = temp.path() + L"package.zip";
  const std::string bytes = PackageBytes();
  ASSERT_TRUE(WriteFileBytes(package, bytes));
  TestSigner signer, other;
  // Signing takes the path of the file, so the package has to be on disk with its original bytes
  // first.
  const std::string good = signer.Sign(package);

  // The flip keeps the length, so the signature still has a valid form and the expected result is
  // kMismatch, not kMalformed.
  std::string flipped = good;
  flipped[17] ^= 0x01;
  std::string tailChanged = bytes;
  tailChanged.back() ^= 0x01;
  // The table is filled before the loop touches the file, so other.Sign(package) also signs the
  // original bytes. Signatures that are not exactly 64 bytes long (65, 63, 0 and 128 here) are
  // expected as kMalformed, while 64 bytes that do not verify, even all zero, give kMismatch.
  struct Case {
    const char* name;
    std::string signature;
    PackagePublicKey key;
    std::string file;  // the downloaded bytes; empty: as signed
    SignatureCheck expected;
  } cases[] = {
      {"good", good, signer.PublicKey(), {}, SignatureCheck::kValid},
      {"one bit of the signature", flipped, signer.PublicKey(), {}, SignatureCheck::kMismatch},
      {"signed by another key", other.Sign(package), signer.PublicKey(), {},
       SignatureCheck::kMismatch},
      {"checked with another key", good, other.PublicKey(), {}, SignatureCheck::kMismatch},
      {"truncated package", good, signer.PublicKey(), bytes.substr(0, bytes.size() / 2),
       SignatureCheck::kMismatch},
      {"last byte changed", good, signer.PublicKey(), tailChanged, SignatureCheck::kMismatch},
      {"trailing newline", good + "\n", signer.PublicKey(), {}, SignatureCheck::kMalformed},
      {"one byte short", good.substr(1), signer.PublicKey(), {}, SignatureCheck::kMalformed},
      {"empty", "", signer.PublicKey(), {}, SignatureCheck::kMalformed},
      {"hex text of the signature", std::string(128, 'a'), signer.PublicKey(), {},
       SignatureCheck::kMalformed},
      {"all zero", std::string(64, '\0'), signer.PublicKey(), {}, SignatureCheck::kMismatch},
  };
  for (const Case& c : cases) {
    // The file is written again for each case, since the one before may have left it truncated or
    // changed.
    ASSERT_TRUE(WriteFileBytes(package, c.file.empty() ? bytes : c.file));
    EXPECT_EQ(CheckPackageSignature(package, c.signature, c.key), c.expected) << c.name;
  }
  // Signature and key are the good ones, so the missing file alone has to account for kUnreadable.
  EXPECT_EQ(CheckPackageSignature(temp.path() + L"absent.zip", good, signer.PublicKey()),
            SignatureCheck::kUnreadable);
}

TEST(PackageSignatureTest, PublicKeyIsExactlySixtyFourHexDigits) {
  const std::string hex = "a35384f1a531bdb6f305092d59816ec761ffc94d279d8e868b8daebcf1d94eb9";
  std::optional<PackagePublicKey> key = ParsePackagePublicKey(hex);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ((*key)[0], 0xa3);
  // 64 digits make 32 bytes, so index 31 holds the last pair, "b9".
  EXPECT_EQ((*key)[31], 0xb9);
  std::string upper = hex;
  // The cast to unsigned char is needed because toupper is undefined for negative char values.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(ParsePackagePublicKey(upper), key);
  // The build's check of the profile's key accepts exactly what parses, and
  // the empty text that turns the check off.
  EXPECT_TRUE(IsPackageKeyText(hex.c_str()));
  EXPECT_TRUE(IsPackageKeyText(upper.c_str()));
  // These are the empty text, 63 digits, 65 digits, a blank within 64 characters, a non-hex letter
  // as the 64th character, and 62 digits with a line end.
  for (const std::string& bad : {std::string(), hex.substr(1), hex + "0", " " + hex.substr(1),
                                 hex.substr(0, 63) + "g", hex.substr(0, 62) + "\n"}) {
    EXPECT_FALSE(ParsePackagePublicKey(bad).has_value()) << bad;
    EXPECT_EQ(IsPackageKeyText(bad.c_str()), bad.empty()) << bad;
  }
}

}  // namespace
