// A publisher's key pair made for the run, and the signatures it makes in
// the installer's release manifest form (install/release_manifest.h).
#pragma once

#include <memory>
#include <string>

#include "install/package_signature.h"

class TestSigner {
 public:
  TestSigner();
  ~TestSigner();
  TestSigner(const TestSigner&) = delete;
  TestSigner& operator=(const TestSigner&) = delete;

  PackagePublicKey PublicKey() const;
  // The signature of `manifest`, as its .sig file holds it.
  std::string SignManifest(const std::string& manifest) const;
  // The manifest a publisher writes for the package bytes `package`.
  static std::string ManifestFor(const std::string& product, const std::string& version,
                                 const std::string& package);

 private:
  struct Key;
  std::unique_ptr<Key> key_;
};
