// A ZIP archive held in memory (the skin package in the executable's
// resources), read with zlib: stored and deflated entries, found by their
// normalised path.
//
// Thread: the package is not changed by reading; one thread at a time is
// what the toolkit does.
// Ownership: the archive bytes are copied at open, so the caller's buffer
// (the executable's resource) need not outlive the package.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/core/skin_file_source.h"

namespace tk {

class SkinPackage : public SkinFileSource {
 public:
  // Opens a ZIP archive from memory. `password` empty means none; the
  // package reads no encrypted entries, so with a password every read
  // fails. Returns null when the bytes are not a readable archive (no end
  // record, a directory outside the bytes, more than one disk, zip64).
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

  // A file entry as its central directory record declares it.
  struct Entry {
    std::uint64_t localHeader = 0;  // offset in bytes_
    std::uint32_t compressedSize = 0;
    std::uint32_t size = 0;
    std::uint32_t crc = 0;
    unsigned method = 0;
    unsigned flags = 0;
    std::size_t nameLength = 0;  // as stored, for the local header's check
  };

  std::string bytes_;
  bool password_ = false;
  // normalised entry name -> its record
  std::map<std::string, Entry> entries_;
};

}  // namespace tk
