// The release manifest: its form, the version order, and the signature
// check against manifests signed here with keys made for the run (the
// loopback tests check those of scripts/sign_package.py).
#include "install/package/package_signature.h"
#include "install/package/release_manifest.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>

#include "sys/files.h"
#include "sys/os.h"
#include "tests/install/test_signer.h"
#include "tests/test_environment.h"

namespace {

const std::string kSha(128, 'a');
// 2027-01-04T12:00:00Z, on this build's platform.
const ReleaseScope kScope{"tazel", QueryPlatformName(), 1799064000};

TEST(ReleaseManifestTest, ParsesExactlyTheFourKeysOnce) {
  const std::string good = "product=tazel\nversion=2024.10.0.0\nsize=1234\nsha512=" + kSha + "\n";
  struct Case {
    const char* name;
    std::string text;
    bool parses;
  } cases[] = {
      {"LF", good, true},
      {"CRLF, no final line end",
       "product=tazel\r\nversion=2024.10.0.0\r\nsize=1234\r\nsha512=" + kSha, true},
      {"unknown keys and blank lines ignored", "channel=beta\n\n" + good + "notes=a=b\n", true},
      {"key missing", "product=tazel\nversion=1\nsize=1\n", false},
      {"key twice", good + "version=3\n", false},
      {"line without '='", good + "junk\n", false},
      {"empty product", "product=\nversion=1\nsize=1\nsha512=" + kSha, false},
      {"version with a letter", "product=t\nversion=1.0b\nsize=1\nsha512=" + kSha, false},
      {"version with an empty part", "product=t\nversion=1..0\nsize=1\nsha512=" + kSha, false},
      {"negative size", "product=t\nversion=1\nsize=-1\nsha512=" + kSha, false},
      {"size beyond 64 bits", "product=t\nversion=1\nsize=99999999999999999999\nsha512=" + kSha,
       false},
      {"upper-case digest", "product=t\nversion=1\nsize=1\nsha512=" + std::string(128, 'A'), false},
      {"short digest", "product=t\nversion=1\nsize=1\nsha512=" + kSha.substr(1), false},
      {"blank around the value", "product=t\nversion= 1\nsize=1\nsha512=" + kSha, false},
      {"platform and expires", good + "platform=windows\nexpires=2027-02-01T00:00:00Z\n", true},
      {"any platform name", good + "platform=plan9\n", true},
      {"empty platform", good + "platform=\n", false},
      {"platform twice", good + "platform=linux\nplatform=linux\n", false},
      {"expires twice", good + "expires=2027-02-01T00:00:00Z\nexpires=2027-02-01T00:00:00Z\n",
       false},
      {"expires without its Z", good + "expires=2027-02-01T00:00:00\n", false},
      {"expires as a date", good + "expires=2027-02-01\n", false},
      {"expires with an offset", good + "expires=2027-02-01T00:00:00+01:00\n", false},
      {"expires on February 30", good + "expires=2027-02-30T00:00:00Z\n", false},
      {"empty expires", good + "expires=\n", false},
  };
  for (const Case& c : cases) {
    std::optional<ReleaseManifest> m = ParseReleaseManifest(c.text);
    EXPECT_EQ(m.has_value(), c.parses) << c.name;
  }
  std::optional<ReleaseManifest> m = ParseReleaseManifest(good);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->product, "tazel");
  EXPECT_EQ(m->version, "2024.10.0.0");
  EXPECT_EQ(m->size, 1234u);
  EXPECT_EQ(m->sha512, kSha);
  EXPECT_EQ(m->platform, "");
  EXPECT_EQ(m->expires, "");
}

TEST(ReleaseManifestTest, ExpiresIsOneExactUtcForm) {
  struct Case {
    const char* text;
    std::int64_t seconds;  // -1: refused
  } cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"2027-02-01T00:00:00Z", 1801440000},
      {"2000-02-29T23:59:59Z", 951868799},   // a leap day of a year divisible by 400
      {"2024-12-31T12:34:56Z", 1735648496},
      {"9999-12-31T23:59:59Z", 253402300799},
      {"2100-02-29T00:00:00Z", -1},          // 2100 is no leap year
      {"2027-13-01T00:00:00Z", -1},
      {"2027-00-10T00:00:00Z", -1},
      {"2027-04-31T00:00:00Z", -1},
      {"2027-02-01T24:00:00Z", -1},
      {"2027-02-01T00:60:00Z", -1},
      {"2027-02-01T00:00:60Z", -1},          // no leap seconds
      {"1969-12-31T23:59:59Z", -1},
      {"2027-02-01t00:00:00z", -1},
      {"2027-02-01 00:00:00Z", -1},
      {" 2027-02-01T00:00:00Z", -1},
      {"2027-2-01T00:00:00Z", -1},
      {"+027-02-01T00:00:00Z", -1},
      {"", -1},
  };
  for (const Case& c : cases) {
    const std::optional<std::int64_t> got = ParseUtcMoment(c.text);
    EXPECT_EQ(got.value_or(-1), c.seconds) << c.text;
  }
}

// Signed by the publisher is not enough: the manifest must be for this
// product on this platform, and not past its expiry.
TEST(ReleaseManifestTest, ASignedManifestOutOfScopeIsRefused) {
  TestSigner signer;
  const std::string package(1000, 'p');
  const std::string here = QueryPlatformName();
  const std::string there = here == "windows" ? "linux" : "windows";
  struct Case {
    const char* name;
    std::string platform;  // empty: no platform line
    std::string expires;   // empty: none
    ManifestCheck expected;
  } cases[] = {
      {"this platform, no expiry", here, "", ManifestCheck::kValid},
      {"this platform, expiring later", here, "2027-01-04T12:00:01Z", ManifestCheck::kValid},
      {"expiring this very second", here, "2027-01-04T12:00:00Z", ManifestCheck::kValid},
      {"expired a second ago", here, "2027-01-04T11:59:59Z", ManifestCheck::kStale},
      {"expired long ago", here, "2020-01-01T00:00:00Z", ManifestCheck::kStale},
      {"the other platform", there, "", ManifestCheck::kOtherPlatform},
      {"a platform nobody builds", "macos", "", ManifestCheck::kOtherPlatform},
      {"the platform in capitals", here == "windows" ? "WINDOWS" : "LINUX", "",
       ManifestCheck::kOtherPlatform},
      {"no platform line", "", "", ManifestCheck::kNoPlatform},
      {"no platform line, expired", "", "2020-01-01T00:00:00Z", ManifestCheck::kNoPlatform},
      {"the other platform, expired", there, "2020-01-01T00:00:00Z", ManifestCheck::kOtherPlatform},
      {"a malformed expires", here, "2027-01-04", ManifestCheck::kMalformed},
  };
  for (const Case& c : cases) {
    const std::string manifest = TestSigner::ManifestFor("tazel", "2.0", package, c.platform, c.expires);
    ReleaseManifest parsed;
    EXPECT_EQ(CheckReleaseManifest(manifest, signer.SignManifest(manifest), signer.PublicKey(),
                                   kScope, &parsed),
              c.expected)
        << c.name;
    if (c.expected != ManifestCheck::kMalformed) {
      // What a refusal names is what the manifest said.
      EXPECT_EQ(parsed.platform, c.platform) << c.name;
      EXPECT_EQ(parsed.expires, c.expires) << c.name;
    }
  }
  // Another product's is refused before its platform is looked at.
  const std::string other = TestSigner::ManifestFor("other", "2.0", package, there);
  EXPECT_EQ(CheckReleaseManifest(other, signer.SignManifest(other), signer.PublicKey(), kScope,
                                 nullptr),
            ManifestCheck::kOtherProduct);
}

TEST(ReleaseManifestTest, VersionsCompareNumberByNumber) {
  // `order` is 1, 0 or -1 for a above, equal to or below b. Parts compare as numbers, so 2024.10
  // is above 2024.9 although it sorts lower as text. Missing parts count as 0 and leading zeros do
  // not matter. The last pair has 30 digits, too many for a 64-bit integer, and differs only in
  // the final digit.
  struct Case {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"2024.10.0.0", "2024.9.5.1", 1},
      {"1.2", "1.2.0.0", 0},
      {"1.2", "1.2.0.1", -1},
      {"01.002", "1.2", 0},
      {"3", "2.99", 1},
      {"1.0.0.10", "1.0.0.9", 1},
      {"123456789012345678901234567890", "123456789012345678901234567889", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareReleaseVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
    // The swapped pair must give the negated result, so the function has to return exactly 1 or
    // -1, not just any number of that sign.
    EXPECT_EQ(CompareReleaseVersions(c.b, c.a), -c.order) << c.b << " vs " << c.a;
  }
  // An empty part at either end, a letter, a blank or a sign makes the text no version.
  for (const char* bad : {"", ".", "1.", ".1", "1.a", "v1", "1 .2", "+1"}) {
    EXPECT_FALSE(IsReleaseVersion(bad)) << bad;
  }
}

TEST(ReleaseManifestTest, OnlyTheseBytesSignedByThisKeyForThisProductAreValid) {
  TestSigner signer, other;
  const std::string package(70000, 'p');
  const std::string manifest = TestSigner::ManifestFor("tazel", "2.0.0.0", package);
  const std::string good = signer.SignManifest(manifest);
  std::string flipped = good;
  flipped[17] ^= 0x01;
  std::string changed = manifest;
  changed.replace(changed.find("2.0.0.0"), 7, "1.0.0.0");
  struct Case {
    const char* name;
    std::string manifest;
    std::string signature;
    PackagePublicKey key;
    ManifestCheck expected;
  } cases[] = {
      {"good", manifest, good, signer.PublicKey(), ManifestCheck::kValid},
      {"one bit of the signature", manifest, flipped, signer.PublicKey(),
       ManifestCheck::kBadSignature},
      {"signed by another key", manifest, other.SignManifest(manifest), signer.PublicKey(),
       ManifestCheck::kBadSignature},
      {"changed after signing", changed, good, signer.PublicKey(), ManifestCheck::kBadSignature},
      {"a line end added after signing", manifest + "\n", good, signer.PublicKey(),
       ManifestCheck::kBadSignature},
      {"another product's", TestSigner::ManifestFor("other", "2.0.0.0", package),
       signer.SignManifest(TestSigner::ManifestFor("other", "2.0.0.0", package)), signer.PublicKey(),
       ManifestCheck::kOtherProduct},
      {"signed but no manifest", "hello", signer.SignManifest("hello"), signer.PublicKey(),
       ManifestCheck::kMalformed},
      {"signature with a trailing newline", manifest, good + "\n", signer.PublicKey(),
       ManifestCheck::kMalformedSignature},
      {"signature one byte short", manifest, good.substr(1), signer.PublicKey(),
       ManifestCheck::kMalformedSignature},
      {"signature as hex text", manifest, std::string(128, 'a'), signer.PublicKey(),
       ManifestCheck::kMalformedSignature},
      {"all-zero signature", manifest, std::string(64, '\0'), signer.PublicKey(),
       ManifestCheck::kBadSignature},
  };
  for (const Case& c : cases) {
    ReleaseManifest parsed;
    EXPECT_EQ(CheckReleaseManifest(c.manifest, c.signature, c.key, kScope, &parsed), c.expected)
        << c.name;
  }

  // The package it describes: exactly its length and digest.
  ReleaseManifest parsed;
  ASSERT_EQ(CheckReleaseManifest(manifest, good, signer.PublicKey(), kScope, &parsed),
            ManifestCheck::kValid);
  ScopedTempDir temp;
  const std::wstring file = temp.path() + L"package.zip";
  std::string tail = package;
  tail.back() ^= 1;
  for (const std::string& bytes : {package, tail, package.substr(1), package + "x"}) {
    ASSERT_TRUE(WriteFileBytes(file, bytes));
    std::optional<std::string> digest = FileSha512(file);
    ASSERT_TRUE(digest);
    EXPECT_EQ(PackageMatchesManifest(parsed, QueryFileSize(file), *digest), bytes == package);
  }
  EXPECT_FALSE(FileSha512(temp.path() + L"absent.zip").has_value());
}

TEST(ReleaseManifestTest, PublicKeyIsExactlySixtyFourHexDigits) {
  const std::string hex = "a35384f1a531bdb6f305092d59816ec761ffc94d279d8e868b8daebcf1d94eb9";
  std::optional<PackagePublicKey> key = ParsePackagePublicKey(hex);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ((*key)[0], 0xa3);
  // The last of the 32 bytes, from the digits "b9".
  EXPECT_EQ((*key)[31], 0xb9);
  std::string upper = hex;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Upper-case digits give the same key bytes, unlike the digest in a manifest, which must be
  // lower case.
  EXPECT_EQ(ParsePackagePublicKey(upper), key);
  // The build's check of the profile's key accepts exactly what parses, and
  // the empty text that turns the check off.
  EXPECT_TRUE(IsPackageKeyText(hex.c_str()));
  EXPECT_TRUE(IsPackageKeyText(upper.c_str()));
  // Wrong lengths, a blank, a non-hex letter and a line end are refused by both functions; only
  // the empty text is treated differently by them.
  for (const std::string& bad : {std::string(), hex.substr(1), hex + "0", " " + hex.substr(1),
                                 hex.substr(0, 63) + "g", hex.substr(0, 62) + "\n"}) {
    EXPECT_FALSE(ParsePackagePublicKey(bad).has_value()) << bad;
    EXPECT_EQ(IsPackageKeyText(bad.c_str()), bad.empty()) << bad;
  }
}

}  // namespace
