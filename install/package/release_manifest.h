// The release manifest: what the publisher says a package is (product,
// version, length, SHA-512), signed with the key the profile names, so
// that the installer knows which version it installs and a mirror or proxy
// cannot hand it another product's package or an older one.
//
// The manifest, published at the package URL with ".release" appended, is
// UTF-8 text, one key=value per line (LF or CRLF). The keys "product",
// "version", "size" and "sha512" appear exactly once each, "platform"
// ("windows" or "linux": the build the package is for) at most once and
// must be there for the manifest to be accepted, "expires" at most once;
// other keys are ignored. "version" is dot-separated decimal numbers;
// "size" the package's length in bytes (decimal); "sha512" 128 lowercase
// hex digits of the package file's SHA-512; "expires" a UTC moment written
// exactly as "2027-02-01T00:00:00Z", after which the manifest is stale.
// "entries" (at most once) is "<128 lowercase hex> <length>": the SHA-512
// and length of the package's entries file (package_entries.h), published
// at the package URL with ".entries" appended; without it an upgrade
// downloads the whole package.
//
// Its signature, at the manifest's URL with ".sig" appended, is exactly 64
// bytes: the raw Ed25519 signature of the ASCII text
// "installer-release-manifest-v1", one NUL byte and the manifest's bytes as
// served. scripts/sign_package.py writes both.
//
// Stateless; any thread. Failures are results, never exceptions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "install/package/package_signature.h"

// What is appended to the package URL (and to a package file's name) for
// the manifest, and to the manifest's for its signature.
inline constexpr char kReleaseManifestSuffix[] = ".release";
inline constexpr char kReleaseSignatureSuffix[] = ".sig";
// A manifest is a few lines; a longer body is not one.
inline constexpr std::int64_t kReleaseManifestLimit = 4096;

struct ReleaseManifest {
  std::string product;
  std::string version;  // as written (checked by IsReleaseVersion)
  std::uint64_t size = 0;
  std::string sha512;   // 128 lowercase hex digits
  std::string platform;  // as written; empty when the manifest has no platform line
  std::string expires;   // as written; empty when the manifest never goes stale
  std::int64_t expiresAt = 0;  // `expires` in seconds since 1970-01-01 UTC
  std::string entriesSha512;    // 128 lowercase hex digits; empty: no entries line
  std::uint64_t entriesSize = 0;
};

// Seconds since 1970-01-01 00:00:00 UTC of a moment written exactly as
// "2027-02-01T00:00:00Z" (a real date of years 1970..9999, hours 00..23,
// no leap second, nothing before or after); nullopt otherwise.
std::optional<std::int64_t> ParseUtcMoment(const std::string& text);

// Dot-separated decimal numbers ("2024.10.0.0", "3"): no empty part, no
// sign, no blank.
bool IsReleaseVersion(const std::string& version);

// Compares two versions number by number, a missing part counting as 0
// ("1.2" equals "1.2.0"; "2024.10.0.0" is newer than "2024.9.5.1"); any
// number of digits. Negative, 0 or positive as `a` is older, the same or
// newer than `b`. Both must satisfy IsReleaseVersion.
int CompareReleaseVersions(const std::string& a, const std::string& b);

// The manifest in `text`; nullopt when a line has no '=', one of the four
// required keys is missing, a known key is repeated, or a value is not of
// its form (an empty platform, an expires not of ParseUtcMoment's form).
// A missing platform line parses (CheckReleaseManifest refuses it), so
// that the refusal can say what is wrong.
std::optional<ReleaseManifest> ParseReleaseManifest(const std::string& text);

enum class ManifestCheck {
  kValid,
  kMalformedSignature,  // the signature is not exactly kPackageSignatureSize bytes
  kBadSignature,        // not signed by the key, or changed after signing
  kMalformed,           // signed, but not a manifest (ParseReleaseManifest)
  kOtherProduct,        // a manifest of another product
  kNoPlatform,          // no platform line: whose build it is goes unsaid
  kOtherPlatform,       // a manifest of the product's build for another platform
  kStale,               // past its expires moment
};

// What a manifest must be for to be accepted by this installer.
struct ReleaseScope {
  std::string productId;  // the profile's product_id
  std::string platform;   // QueryPlatformName() of this build
  std::int64_t now = 0;   // the current time, seconds since 1970-01-01 UTC
};

// Verifies `signature` over `manifest` (the bytes as served) with `key`,
// then parses it and checks, in this order, its product, that it names a
// platform, that it is `scope`'s platform, and that `scope.now` is not past
// its expires moment. `out` (may be null) gets the parsed manifest whenever
// the signature verified and it parsed, refused or not, so that a refusal
// can name what the manifest said.
ManifestCheck CheckReleaseManifest(const std::string& manifest, const std::string& signature,
                                   const PackagePublicKey& key, const ReleaseScope& scope,
                                   ReleaseManifest* out);

// "valid", "malformed signature", "bad signature", "malformed", "other
// product", "no platform", "other platform", "stale".
const char* ManifestCheckName(ManifestCheck check);

// The message the manifest's signature is made over.
std::string ReleaseSignedMessage(const std::string& manifest);

// The SHA-512 (64 raw bytes) in 128 lowercase hex digits.
std::string DigestHex(const std::string& raw);

// Whether a package of `length` bytes with SHA-512 `sha512` (64 raw bytes)
// is the one the manifest describes.
bool PackageMatchesManifest(const ReleaseManifest& manifest, std::int64_t length,
                            const std::string& sha512);
