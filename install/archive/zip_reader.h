// Reading a package archive item by item: a ZIP reader of our own over
// the item decoder (item_decoder.h), strict about what it accepts.
//
// One thread at a time; the reader owns the archive file and releases it
// when destroyed. The whole central directory is read and checked when
// the archive is opened, so items may be asked for in any order at the
// same cost.
//
// What it accepts, and why:
//  - stored, deflated and Zstandard items only (item_decoder.h); any
//    other method fails the item instead of writing raw compressed bytes;
//  - counts, sizes and offsets are 64-bit (zip64 records are read);
//  - a central directory that claims more entries than it can hold, runs
//    past its end record or spans disks makes the archive unreadable;
//  - an item whose data shares bytes with another item's is refused, so a
//    small archive cannot expand into many copies of the same data;
//  - an item's output is limited to its declared size, and the item is
//    good only when exactly that many bytes came out and their CRC matches.
//  - an item's local header must say what its central entry says (name,
//    method, encryption and descriptor flags, CRC and sizes where given),
//    and so must its data descriptor: readers that go by the local
//    records, the stream reader among them, must never see another item;
//  - an item's bytes (header, data, descriptor) must end where the next
//    item or the directory begins, and the first item begins the file:
//    bytes outside every item could be taken for items by other readers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "install/archive/item_decoder.h"
#include "install/archive/item_error.h"
#include "install/archive/zip_format.h"
#include "install/files/item_file.h"
#include "sys/files.h"

struct ZipItem {
  std::int64_t index = -1;
  std::wstring name;  // normalised (item_name.h); empty: names nothing
  ItemMetadata metadata;
  std::uint64_t size = 0;   // uncompressed, as the central directory declares it
  std::uint32_t crc32 = 0;  // of the uncompressed data, as declared
};

class ZipReader {
 public:
  // Opens the archive at `path`; null when the file is missing or is not
  // a readable ZIP archive (see above), when an item's name is not one
  // every platform can write (IsPortableItemName), or when the items
  // declare more than the limits allow (JudgePackageSize with the
  // profile's kMaxPackageBytes).
  static std::unique_ptr<ZipReader> Open(const std::wstring& path);
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  std::int64_t ItemCount() const { return static_cast<std::int64_t>(entries_.size()); }
  // What the central directory declares for all items together: the most
  // the archive may write.
  std::uint64_t DeclaredTotal() const { return declaredTotal_; }

  // Information of item `index`; false for an index out of range.
  bool ReadItem(std::int64_t index, ZipItem* item) const;

  // Extracts item `index` to `target` (the install directory followed by
  // the item's name). A folder item creates its folder chain. A file item
  // creates the missing folders of its path, writes the file anew, checks
  // size and CRC and applies the item's metadata on the open file. A file
  // that fails a check is deleted again. An empty `target` checks the item
  // and writes nothing. Every item, folders included, must pass the same
  // checks: its local header agrees with its central entry (name, method,
  // flags, CRC and sizes), its data has the declared size and CRC, a data
  // descriptor says the same, and its bytes end where the next item (or the
  // directory) begins, the first item at the archive's start.
  ItemError ExtractItem(std::int64_t index, const std::wstring& target);


  // The central directory entry as stored, for ReadItem and ExtractItem.
  struct Entry;
  // Entry `index` (in range) as the central directory stores it, and where
  // the directory begins (the end of the items' bytes): what a reader of
  // the same bytes as a stream checks its items against.
  const Entry& EntryAt(std::int64_t index) const { return entries_[static_cast<std::size_t>(index)]; }
  std::uint64_t DirectoryOffset() const { return directoryOffset_; }

 private:
  ZipReader(ScopedFile file, std::vector<Entry> entries, std::uint64_t declaredTotal,
            std::uint64_t directoryOffset);
  ItemError CheckLocalHeader(const Entry& entry, zip_format::LocalHeader* local, std::uint64_t* dataStart);
  ItemError CheckItemEnd(const Entry& entry, const zip_format::LocalHeader& local, std::uint64_t dataStart);
  // Null `out`: the data is checked and not written.
  ItemError CopyData(const Entry& entry, std::int64_t data_start, std::FILE* out);

  ScopedFile file_;
  std::vector<Entry> entries_;
  std::uint64_t declaredTotal_ = 0;
  std::uint64_t directoryOffset_ = 0;
  std::vector<unsigned char> inBuffer_;
  ItemDecoder decoder_;
};

struct ZipReader::Entry {
  std::string rawName;
  std::vector<unsigned char> extra;  // the central copy
  std::uint64_t compressedSize = 0;
  std::uint64_t size = 0;
  std::uint64_t localOffset = 0;
  std::uint64_t dataLimit = 0;  // where the next item (or the directory) begins
  std::uint32_t crc = 0;
  std::uint32_t externalAttributes = 0;
  std::uint32_t dosDateTime = 0;
  unsigned method = 0;
  unsigned flags = 0;
  unsigned versionMadeBy = 0;
  bool overlaps = false;
  bool dataBefore = false;  // the first item, with bytes before it
};

// Reads the extended timestamp field (0x5455) among the extra fields
// `extra` of a local or central header into `meta`'s Unix times.
void ReadExtendedTimestamp(const std::vector<unsigned char>& extra, ItemMetadata* meta);
