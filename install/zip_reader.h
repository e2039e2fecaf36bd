// Reading a package archive item by item over minizip.
//
// One thread at a time; the reader owns the archive handle and the archive
// file and releases both when destroyed. Items are best asked for in
// increasing index order: the next index costs one step, any other a walk
// from the first item.
#pragma once

#include <memory>
#include <string>

#include "install/item_file.h"

struct ZipItem {
  int index = -1;
  std::wstring name;  // normalised (item_name.h); empty: names nothing
  ItemMetadata metadata;
};

class ZipReader {
 public:
  // Opens the archive at `path`; null when the file is missing or is not
  // a ZIP archive.
  static std::unique_ptr<ZipReader> Open(const std::wstring& path);
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  int ItemCount() const { return count_; }

  // Information of item `index`; false when the archive is damaged there.
  bool ReadItem(int index, ZipItem* item);

  // Extracts item `index` to `target` (the install directory followed by
  // the item's name). A folder item creates its folder chain. A file item
  // creates the missing folders of its path, writes the file anew through
  // a 16 KB buffer, checks the CRC and applies the item's metadata.
  // 0 on success; otherwise a non-zero code (see zip_reader.cpp).
  int ExtractItem(int index, const std::wstring& target);

 private:
  explicit ZipReader(void* handle, int count);
  bool Seek(int index);

  void* handle_;  // unzFile; null for an archive without items
  int count_;
  int current_ = -1;  // item the handle points at, -1 when unknown
};
