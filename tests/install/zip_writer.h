// A small ZIP writer for tests: builds archives with exactly the names,
// attributes and extra fields a test wants, hostile ones included.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ZipEntry {
  std::string name;  // stored bytes, used verbatim
  std::string data;
  bool deflate = false;
  bool zstd = false;  // one Zstandard frame of `data` (method 93)
  // When not empty: the item's data as written (a Zstandard item's hand
  // made frames, say) in place of what `data` compresses to; `data` is
  // what it decodes to (the CRC and size declared).
  std::string body;
  unsigned madeBy = 0;                   // host system byte: 0 DOS, 3 Unix
  std::uint32_t externalAttributes = 0;  // low byte DOS bits, high half Unix mode
  std::uint32_t dosDateTime = 0x58a16000;  // 2024-05-01 12:00:00
  std::string centralExtra;
  bool corruptCrc = false;
  // Faults: a method id written as given (the data stays as it is), sizes
  // that say something else than the data, and a central entry that
  // points at the local header of an earlier entry instead of its own.
  int method = -1;
  std::int64_t declaredSize = -1;
  std::int64_t declaredCompressedSize = -1;
  int sameDataAs = -1;
  bool encrypted = false;  // the flag only; the data stays plain

  // Layout: CRC and sizes in a data descriptor after the data (the local
  // header then says 0), with or without the descriptor's signature; zip64
  // extra fields in both headers with every size marked 0xffffffff (and a
  // descriptor with 64-bit sizes).
  enum class Descriptor { kNone, kSigned, kUnsigned };
  Descriptor descriptor = Descriptor::kNone;
  bool zip64 = false;
  // With a descriptor, the local header still gives CRC and sizes.
  bool localValuesWithDescriptor = false;

  // Faults in one record only: the local header, the descriptor or the
  // central entry says something else than the other two.
  std::string localName;  // empty: the name
  int localMethod = -1;
  std::uint32_t localCrcXor = 0, descriptorCrcXor = 0, centralCrcXor = 0;
  std::int64_t localSizeDelta = 0, descriptorSizeDelta = 0, centralSizeDelta = 0;
  // Bytes after the item's data (and descriptor) that belong to no item.
  std::string junkAfter;
};

class ZipWriter {
 public:
  ZipWriter& Add(ZipEntry entry);
  ZipWriter& AddFile(const std::string& name, const std::string& data);
  ZipWriter& AddFolder(const std::string& name);  // name should end in '/'
  // Writes zip64 end records that claim `count` entries (the real number
  // when not called); the 16-bit counts then say 0xffff.
  ZipWriter& ClaimZip64Count(std::uint64_t count);
  // Bytes before the first item; central entries in reverse order.
  ZipWriter& Prefix(std::string bytes);
  ZipWriter& ReverseDirectory();
  // Where each item's local header begins and where the directory does;
  // valid after Bytes().
  const std::vector<std::uint64_t>& localOffsets() const { return localOffsets_; }
  std::uint64_t directoryOffset() const { return directoryOffset_; }
  // The whole archive.
  std::string Bytes() const;
  bool Save(const std::wstring& path) const;

 private:
  std::vector<ZipEntry> entries_;
  bool zip64_ = false;
  std::uint64_t zip64Count_ = 0;
  std::string prefix_;
  bool reverse_ = false;
  mutable std::vector<std::uint64_t> localOffsets_;
  mutable std::uint64_t directoryOffset_ = 0;
};

// Zstandard frames made by hand of raw blocks: no compressor is needed, so
// the Windows build's decoder-only library serves the tests as well.
struct ZstdFrameOptions {
  std::int64_t declaredSize = -1;  // -1: the content's size; -2: not declared
  std::uint32_t dictId = 0;        // 0: none
  unsigned windowLog = 20;
  bool checksum = false;           // a content checksum, wrong (four zero bytes)
  bool rle = false;                // blocks of one byte repeated as RLE blocks (a few bytes each)
};
std::string ZstdFrame(const std::string& content, ZstdFrameOptions options = {});
std::string ZstdSkippableFrame(const std::string& payload);

// An extended timestamp field (0x5455) holding only the modification time.
std::string ExtendedTimestamp(std::uint32_t modified);
