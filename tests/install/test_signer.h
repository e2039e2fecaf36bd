// A publisher's key pair made for the run, and the signatures it makes in
// the installer's release manifest form (install/package/release_manifest.h).
#pragma once

#include <memory>
#include <string>

#include "install/package/package_signature.h"
#include "sys/os.h"

class TestSigner {
 public:
  TestSigner();
  ~TestSigner();
  TestSigner(const TestSigner&) = delete;
  TestSigner& operator=(const TestSigner&) = delete;

  PackagePublicKey PublicKey() const;
  // The signature of `manifest`, as its .sig file holds it.
  std::string SignManifest(const std::string& manifest) const;
  // The manifest a publisher writes for the package bytes `package`, for
  // `platform` (empty: no platform line) and, unless `expires` is empty,
  // with that expires line.
  static std::string ManifestFor(const std::string& product, const std::string& version,
                                 const std::string& package,
                                 const std::string& platform = QueryPlatformName(),
                                 const std::string& expires = "");

 private:
  struct Key;
  std::unique_ptr<Key> key_;
};
