// A ZIP archive held in memory, read through minizip with an in-memory I/O
// layer. Entries are found by their normalised path.
//
// Thread: use from one thread at a time (minizip keeps a read position).
// Ownership: the archive bytes are copied at open, so the caller's buffer
// (the executable's resource) need not outlive the package.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/core/skin_file_source.h"

namespace tk {

struct ZipMemoryStream;

class SkinPackage : public SkinFileSource {
 public:
  // Opens a ZIP archive from memory. `password` empty means none. Returns
  // null when the bytes are not a readable archive.
  static std::unique_ptr<SkinPackage> OpenFromMemory(const void* data, std::size_t size,
                                                     const std::string& password = {});
  ~SkinPackage() override;
  SkinPackage(const SkinPackage&) = delete;
  SkinPackage& operator=(const SkinPackage&) = delete;

  std::optional<std::string> ReadFile(const std::string& path) const override;
  std::size_t EntryCount() const { return entries_.size(); }
  // The normalised paths of all file entries, in sorted order.
  std::vector<std::string> EntryPaths() const;

 private:
  SkinPackage();

  std::unique_ptr<ZipMemoryStream> stream_;
  void* archive_ = nullptr;  // unzFile
  std::string password_;
  // normalised entry name -> position of its directory record
  std::map<std::string, std::pair<unsigned long, unsigned long>> entries_;
};

}  // namespace tk
