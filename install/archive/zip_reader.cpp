#include "install/archive/zip_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "install/archive/item_name.h"
#include "install/archive/package_limits.h"
#include "install/archive/zip_format.h"
#include "install/files/file_steps.h"
#include "product/profile.h"
#include "sys/path.h"
#include "sys/text.h"

namespace {

using namespace zip_format;

constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kMaxCommentSize = 0xffff;
constexpr std::uint16_t kExtendedTimestampId = 0x5455;
constexpr std::size_t kCopyBufferSize = 64 * 1024;

bool ReadAt(std::FILE* file, std::int64_t offset, void* buffer, std::size_t size) {
  return SeekFile(file, offset) && std::fread(buffer, 1, size, file) == size;
}

// Where the central directory is and how many entries it claims.
struct Directory {
  std::uint64_t count = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t end = 0;  // first byte of the end records
};

// Finds the end record (searching back over a comment of up to 64 KiB)
// and, when present, the zip64 end record it points at.
bool FindDirectory(std::FILE* file, std::int64_t length, Directory* dir) {
  if (length < static_cast<std::int64_t>(kEndSize)) return false;
  std::size_t tail_size =
      static_cast<std::size_t>(std::min<std::int64_t>(length, kEndSize + kMaxCommentSize));
  std::vector<unsigned char> tail(tail_size);
  std::int64_t tail_start = length - static_cast<std::int64_t>(tail_size);
  if (!ReadAt(file, tail_start, tail.data(), tail_size)) return false;
  std::size_t at = tail_size - kEndSize;
  for (;; --at) {
    if (Get32(&tail[at]) == kEndSignature && at + kEndSize + Get16(&tail[at + 20]) <= tail_size) break;
    if (at == 0) return false;
  }
  const unsigned char* end = &tail[at];
  std::uint64_t end_pos = static_cast<std::uint64_t>(tail_start) + at;
  // Archives spanning several disks are not packages.
  if (Get16(end + 4) != 0 || Get16(end + 6) != 0 || Get16(end + 8) != Get16(end + 10)) {
    if (Get16(end + 4) != 0xffff) return false;
  }
  dir->count = Get16(end + 10);
  dir->size = Get32(end + 12);
  dir->offset = Get32(end + 16);
  dir->end = end_pos;
  if (end_pos >= kZip64LocatorSize) {
    unsigned char locator[kZip64LocatorSize];
    if (!ReadAt(file, static_cast<std::int64_t>(end_pos - kZip64LocatorSize), locator, sizeof locator)) {
      return false;
    }
    if (Get32(locator) == kZip64LocatorSignature) {
      std::uint64_t record_pos = Get64(locator + 8);
      unsigned char record[kZip64EndSize];
      if (Get32(locator + 4) != 0 || Get32(locator + 16) > 1) return false;
      if (record_pos > end_pos - kZip64LocatorSize - kZip64EndSize) return false;
      if (!ReadAt(file, static_cast<std::int64_t>(record_pos), record, sizeof record)) return false;
      if (Get32(record) != kZip64EndSignature) return false;
      if (Get32(record + 16) != 0 || Get32(record + 20) != 0) return false;
      if (Get64(record + 24) != Get64(record + 32)) return false;
      dir->count = Get64(record + 32);
      dir->size = Get64(record + 40);
      dir->offset = Get64(record + 48);
      dir->end = record_pos;
    }
  }
  // The directory lies before the end records, and every entry takes at
  // least its fixed part: a count beyond that is a lie, not a package.
  if (dir->offset > dir->end || dir->size > dir->end - dir->offset) return false;
  if (dir->count > dir->size / kCentralSize) return false;
  return true;
}

// Replaces the 32-bit fields marked 0xffffffff with the values of the
// zip64 extra field, in the order the format gives them.
bool ApplyZip64Extra(ZipReader::Entry* entry, std::uint32_t size32, std::uint32_t compressed32,
                     std::uint32_t offset32) {
  const std::vector<unsigned char>& extra = entry->extra;
  std::size_t at = 0;
  while (at + 4 <= extra.size()) {
    std::uint16_t id = Get16(&extra[at]);
    std::size_t length = Get16(&extra[at + 2]);
    std::size_t body = at + 4;
    if (body + length > extra.size()) break;
    if (id == kZip64ExtraId) {
      std::size_t field = body;
      std::size_t stop = body + length;
      auto next = [&](std::uint64_t* out) {
        if (field + 8 > stop) return false;
        *out = Get64(&extra[field]);
        field += 8;
        return true;
      };
      if (size32 == 0xffffffffu && !next(&entry->size)) return false;
      if (compressed32 == 0xffffffffu && !next(&entry->compressedSize)) return false;
      if (offset32 == 0xffffffffu && !next(&entry->localOffset)) return false;
      return true;
    }
    at = body + length;
  }
  return size32 != 0xffffffffu && compressed32 != 0xffffffffu && offset32 != 0xffffffffu;
}

bool ParseDirectory(const std::vector<unsigned char>& bytes, std::uint64_t count,
                    std::vector<ZipReader::Entry>* entries) {
  entries->reserve(static_cast<std::size_t>(count));
  std::size_t at = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (at + kCentralSize > bytes.size()) return false;
    const unsigned char* p = &bytes[at];
    if (Get32(p) != kCentralSignature) return false;
    std::size_t name_size = Get16(p + 28);
    std::size_t extra_size = Get16(p + 30);
    std::size_t comment_size = Get16(p + 32);
    std::size_t total = kCentralSize + name_size + extra_size + comment_size;
    if (at + total > bytes.size()) return false;
    ZipReader::Entry entry;
    entry.versionMadeBy = Get16(p + 4);
    entry.flags = Get16(p + 8);
    entry.method = Get16(p + 10);
    entry.dosDateTime = Get32(p + 12);
    entry.crc = Get32(p + 16);
    std::uint32_t compressed32 = Get32(p + 20);
    std::uint32_t size32 = Get32(p + 24);
    std::uint32_t offset32 = Get32(p + 42);
    entry.compressedSize = compressed32;
    entry.size = size32;
    entry.localOffset = offset32;
    entry.externalAttributes = Get32(p + 38);
    if (Get16(p + 34) != 0 && Get16(p + 34) != 0xffff) return false;  // another disk
    entry.rawName.assign(reinterpret_cast<const char*>(p + kCentralSize), name_size);
    entry.extra.assign(p + kCentralSize + name_size, p + kCentralSize + name_size + extra_size);
    if (!ApplyZip64Extra(&entry, size32, compressed32, offset32)) return false;
    entries->push_back(std::move(entry));
    at += total;
  }
  return true;
}

// Gives each entry the room it may occupy (up to the next local header or
// the directory) and marks every entry whose smallest possible extent
// (local header, name and data) reaches into another's.
void MarkOverlaps(std::vector<ZipReader::Entry>* entries, std::uint64_t directory_offset) {
  std::vector<std::size_t> order(entries->size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [entries](std::size_t a, std::size_t b) {
    return (*entries)[a].localOffset < (*entries)[b].localOffset;
  });
  auto smallest_end = [](const ZipReader::Entry& e) {
    std::uint64_t head = kLocalSize + e.rawName.size();
    std::uint64_t end = e.localOffset + head;
    if (end < e.localOffset || e.compressedSize > UINT64_MAX - end) return UINT64_MAX;
    return end + e.compressedSize;
  };
  std::uint64_t reach = 0;  // furthest smallest end of the entries so far
  for (std::size_t k = 0; k < order.size(); ++k) {
    ZipReader::Entry& e = (*entries)[order[k]];
    e.dataLimit = k + 1 < order.size() ? (*entries)[order[k + 1]].localOffset : directory_offset;
    std::uint64_t end = smallest_end(e);
    if (k == 0 && e.localOffset != 0) e.dataBefore = true;
    if (k > 0 && e.localOffset < reach) e.overlaps = true;
    if (end > e.dataLimit) e.overlaps = true;
    reach = std::max(reach, end);
  }
}

}  // namespace

std::unique_ptr<ZipReader> ZipReader::Open(const std::wstring& path) {
  ScopedFile file = OpenFile(path, "rb");
  if (!file) return nullptr;
  std::int64_t length = QueryOpenFileLength(file.get());
  Directory dir;
  if (length < 0 || !FindDirectory(file.get(), length, &dir)) return nullptr;
  std::vector<unsigned char> bytes(static_cast<std::size_t>(dir.size));
  if (!bytes.empty() &&
      !ReadAt(file.get(), static_cast<std::int64_t>(dir.offset), bytes.data(), bytes.size())) {
    return nullptr;
  }
  std::vector<Entry> entries;
  if (!ParseDirectory(bytes, dir.count, &entries)) return nullptr;
  MarkOverlaps(&entries, dir.offset);
  std::uint64_t total = 0;
  for (const Entry& e : entries) total = e.size > UINT64_MAX - total ? UINT64_MAX : total + e.size;
  // A package installs the same everywhere and within bounds, or not at
  // all: a name one platform cannot write, or a declared total beyond the
  // limits, makes the whole archive unusable before anything is written.
  if (JudgePackageSize(total, static_cast<std::uint64_t>(length), kMaxPackageBytes) !=
      PackageSize::kWithin) {
    return nullptr;
  }
  for (const Entry& e : entries) {
    std::wstring name = NormaliseItemName(Utf8ToWide(e.rawName), kPathSeparatorChar);
    if (!IsPortableItemName(name, kPathSeparatorChar)) return nullptr;
  }
  return std::unique_ptr<ZipReader>(
      new ZipReader(std::move(file), std::move(entries), total, dir.offset));
}

ZipReader::ZipReader(ScopedFile file, std::vector<Entry> entries, std::uint64_t declaredTotal,
                     std::uint64_t directoryOffset)
    : file_(std::move(file)),
      entries_(std::move(entries)),
      declaredTotal_(declaredTotal),
      directoryOffset_(directoryOffset) {}

ZipReader::~ZipReader() = default;

bool ZipReader::ReadItem(std::int64_t index, ZipItem* item) const {
  *item = ZipItem();
  if (index < 0 || index >= ItemCount()) return false;
  const Entry& entry = entries_[static_cast<std::size_t>(index)];
  item->index = index;
  // Names are UTF-8 whatever the language-encoding flag says.
  item->name = NormaliseItemName(Utf8ToWide(entry.rawName), kPathSeparatorChar);
  item->metadata.madeBy = (entry.versionMadeBy >> 8) & 0xff;
  item->metadata.externalAttributes = entry.externalAttributes;
  item->metadata.dosDateTime = entry.dosDateTime;
  item->size = entry.size;
  item->crc32 = entry.crc;
  ReadExtendedTimestamp(entry.extra, &item->metadata);
  return true;
}

ItemError ZipReader::CopyData(const Entry& entry, std::int64_t data_start, std::FILE* out) {
  if (!SeekFile(file_.get(), data_start)) return ItemError::kReadFailed;
  inBuffer_.resize(kCopyBufferSize);
  ItemStatus status = decoder_.Begin(entry.method, entry.size);
  const ItemDecoder::Sink sink = [out](const unsigned char* data, std::size_t size) {
    if (out && std::fwrite(data, 1, size, out) != size) {
      return ItemStatus{LastErrorIsDiskFull() ? ItemError::kDiskFull : ItemError::kWriteFailed, "a write failed"};
    }
    return ItemStatus{};
  };
  std::uint64_t left_in = entry.compressedSize;
  while (status.ok() && left_in > 0 && !decoder_.Ended()) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left_in, inBuffer_.size()));
    std::size_t got = std::fread(inBuffer_.data(), 1, want, file_.get());
    if (got != want) return ItemError::kReadFailed;  // the archive ends inside the data
    left_in -= got;
    std::size_t used = 0;
    status = decoder_.Take(inBuffer_.data(), got, sink, &used);
  }
  if (status.ok()) status = decoder_.End();
  if (status.ok()) status = decoder_.Check(entry.size, entry.crc);
  return status.error;
}

// The local header of `entry` and where its data begins, checked against
// the central directory: a package whose two copies of an item's record
// disagree means different things to different readers, and the stream
// reader (zip_stream.h) goes by the local one.
ItemError ZipReader::CheckLocalHeader(const Entry& entry, LocalHeader* local, std::uint64_t* dataStart) {
  unsigned char fixed[kLocalSize];
  if (!ReadAt(file_.get(), static_cast<std::int64_t>(entry.localOffset), fixed, sizeof fixed) ||
      !ParseLocalFixed(fixed, local)) {
    return ItemError::kDamagedEntry;
  }
  *dataStart = entry.localOffset + local->HeaderSize();
  if (*dataStart > entry.dataLimit || entry.compressedSize > entry.dataLimit - *dataStart) {
    return ItemError::kOverlapping;
  }
  std::vector<unsigned char> name_and_extra(local->nameSize + local->extraSize);
  if (!name_and_extra.empty() &&
      !ReadAt(file_.get(), static_cast<std::int64_t>(entry.localOffset + kLocalSize),
              name_and_extra.data(), name_and_extra.size())) {
    return ItemError::kDamagedEntry;
  }
  if (!ApplyLocalZip64(name_and_extra.data() + local->nameSize, local)) return ItemError::kDamagedEntry;
  const unsigned kCompared = kFlagEncrypted | kFlagDescriptor;
  if (local->method != entry.method || (local->flags & kCompared) != (entry.flags & kCompared) ||
      entry.rawName.compare(0, std::string::npos, reinterpret_cast<const char*>(name_and_extra.data()),
                            local->nameSize) != 0) {
    return ItemError::kDamagedEntry;
  }
  // With a descriptor the local values are mostly zero; any that is given
  // must agree all the same.
  auto agrees = [&](std::uint64_t local_value, std::uint64_t central_value) {
    return local_value == central_value || (local->HasDescriptor() && local_value == 0);
  };
  if (!agrees(local->crc, entry.crc) || !agrees(local->compressedSize, entry.compressedSize) ||
      !agrees(local->size, entry.size)) {
    return ItemError::kDamagedEntry;
  }
  return ItemError::kNone;
}

// What follows the data: the descriptor, when the header announces one, and
// then the next item or the directory. Bytes between are data outside every
// item, which some readers would take for an item of their own.
ItemError ZipReader::CheckItemEnd(const Entry& entry, const LocalHeader& local, std::uint64_t dataStart) {
  std::uint64_t end = dataStart + entry.compressedSize;
  if (local.HasDescriptor()) {
    unsigned char bytes[kMaxDescriptorSize];
    std::size_t available =
        static_cast<std::size_t>(std::min<std::uint64_t>(sizeof bytes, entry.dataLimit - end));
    if (!ReadAt(file_.get(), static_cast<std::int64_t>(end), bytes, available)) return ItemError::kDamagedEntry;
    bool zip64 = local.zip64 || entry.size >= kZip64Marker || entry.compressedSize >= kZip64Marker;
    Descriptor descriptor = MatchDescriptor(bytes, available, zip64, entry.compressedSize, entry.size);
    if (descriptor.length == 0 || descriptor.crc != entry.crc) return ItemError::kDamagedEntry;
    end += descriptor.length;
  }
  if (end != entry.dataLimit || entry.dataBefore) return ItemError::kDamagedEntry;
  return ItemError::kNone;
}

ItemError ZipReader::ExtractItem(std::int64_t index, const std::wstring& target) {
  ZipItem item;
  if (!ReadItem(index, &item)) return ItemError::kDamagedEntry;
  const Entry& entry = entries_[static_cast<std::size_t>(index)];
  if (entry.flags & kFlagEncrypted) return ItemError::kEncrypted;
  if (!ItemDecoder::Supports(entry.method)) return ItemError::kUnsupportedMethod;
  if (entry.method == kMethodStored && entry.compressedSize != entry.size) {
    return ItemError::kSizeMismatch;
  }
  if (entry.overlaps) return ItemError::kOverlapping;
  LocalHeader local;
  std::uint64_t data_start = 0;
  ItemError error = CheckLocalHeader(entry, &local, &data_start);
  if (error != ItemError::kNone) return error;

  // A folder item and an item that is only checked write nothing, but
  // their data must be as sound as any other's.
  const bool folder = IsFolderItemName(target, kPathSeparatorChar);
  if (folder || target.empty()) {
    error = CopyData(entry, static_cast<std::int64_t>(data_start), nullptr);
    if (error == ItemError::kNone) error = CheckItemEnd(entry, local, data_start);
    if (error != ItemError::kNone || target.empty()) return error;
    if (CreateItemFolder(target)) return ItemError::kNone;
    return LastErrorIsDiskFull() ? ItemError::kDiskFull : ItemError::kFolderFailed;
  }

  std::size_t slash = target.rfind(kPathSeparatorChar);
  if (slash != std::wstring::npos && slash > 0 && !CreateItemFolder(target.substr(0, slash + 1))) {
    return LastErrorIsDiskFull() ? ItemError::kDiskFull : ItemError::kFolderFailed;
  }
  ScopedFile out = CreateItemFile(target);
  if (!out) return LastErrorIsDiskFull() ? ItemError::kDiskFull : ItemError::kCreateFailed;
  error = CopyData(entry, static_cast<std::int64_t>(data_start), out.get());
  bool finished = FinishItemFile(std::move(out), target, item.metadata);
  if (error == ItemError::kNone && !finished) {
    error = LastErrorIsDiskFull() ? ItemError::kDiskFull : ItemError::kWriteFailed;
  }
  if (error == ItemError::kNone) error = CheckItemEnd(entry, local, data_start);
  // A file that failed a check is not left looking like a good one.
  if (error != ItemError::kNone) RemoveFile(target);
  return error;
}

// The extended timestamp field (0x5455): flags, then modification, access
// and creation times (32-bit UTC seconds) for each flag bit set, as far as
// the field holds them (the central copy usually carries only the first).
void ReadExtendedTimestamp(const std::vector<unsigned char>& extra, ItemMetadata* meta) {
  std::size_t at = 0;
  while (at + 4 <= extra.size()) {
    unsigned id = Get16(&extra[at]);
    std::size_t size = Get16(&extra[at + 2]);
    std::size_t body = at + 4;
    if (body + size > extra.size()) return;
    if (id == kExtendedTimestampId && size >= 1) {
      unsigned flags = extra[body];
      std::size_t field = body + 1;
      std::size_t end = body + size;
      auto next = [&](std::int64_t* out) {
        if (field + 4 > end) return false;
        *out = static_cast<std::int32_t>(Get32(&extra[field]));
        field += 4;
        return true;
      };
      if ((flags & 1) && next(&meta->modifiedUnix)) meta->hasUnixTimes = true;
      if ((flags & 2) && meta->hasUnixTimes) meta->hasAccessed = next(&meta->accessedUnix);
      if ((flags & 4) && meta->hasUnixTimes) meta->hasCreated = next(&meta->createdUnix);
      return;
    }
    at = body + size;
  }
}
