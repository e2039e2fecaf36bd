// A publisher's key pair made for the run, and the signatures it makes in
// the installer's package signature form (install/package_signature.h).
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
  // The signature of the file at `package`, as the .sig file holds it.
  std::string Sign(const std::wstring& package) const;

 private:
  struct Key;
  std::unique_ptr<Key> key_;
};
