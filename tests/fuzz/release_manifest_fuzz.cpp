// A release manifest as a server may send it, and two versions to compare.
// What parses has values of their forms; versions compare as an order (the
// same with itself and with ".0" appended, reversed when swapped); and no
// signature that is not the key owner's makes a manifest valid.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "install/package/release_manifest.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

int Sign(int value) { return (value > 0) - (value < 0); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string a = input.ConsumeRandomLengthString(24);
  const std::string b = input.ConsumeRandomLengthString(24);
  const std::string signature = input.ConsumeBytesAsString(64);
  const std::string text = input.ConsumeRemainingBytesAsString();

  if (IsReleaseVersion(a) && IsReleaseVersion(b)) {
    FUZZ_CHECK(CompareReleaseVersions(a, a) == 0);
    FUZZ_CHECK(CompareReleaseVersions(a, a + ".0") == 0);
    FUZZ_CHECK(Sign(CompareReleaseVersions(a, b)) == -Sign(CompareReleaseVersions(b, a)));
  }
  if (const std::optional<ReleaseManifest> manifest = ParseReleaseManifest(text)) {
    FUZZ_CHECK(IsReleaseVersion(manifest->version));
    FUZZ_CHECK(manifest->sha512.size() == 128);
    FUZZ_CHECK(manifest->expires.empty() || ParseUtcMoment(manifest->expires) == manifest->expiresAt);
  }
  // A key nobody holds the private half of: nothing may verify with it.
  static const std::optional<PackagePublicKey> key = ParsePackagePublicKey(
      "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
  if (key) {
    ReleaseManifest checked;
    FUZZ_CHECK(CheckReleaseManifest(text, signature, *key, {"tazel", "linux", 0}, &checked) !=
               ManifestCheck::kValid);
  }
  return 0;
}
