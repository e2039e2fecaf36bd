#include "install/package/package_entries.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "install/archive/digest.h"
#include "install/archive/item_decoder.h"
#include "install/archive/item_name.h"
#include "install/archive/zip_format.h"
#include "install/archive/zip_reader.h"
#include "install/files/file_steps.h"
#include "install/files/item_file.h"
#include "sys/files.h"
#include "sys/folder_tree.h"
#include "sys/path.h"
#include "sys/text.h"

namespace {

constexpr char kEntriesHeader[] = "tazel-package-entries 1";

bool ParseNumber(const std::string& text, std::uint64_t* out) {
  if (text.empty() || text.size() > 19) return false;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  *out = value;
  return true;
}

bool ParseHex(const std::string& text, std::size_t digits, std::uint32_t* out) {
  if (text.size() != digits) return false;
  std::uint32_t value = 0;
  for (char c : text) {
    const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) return false;
    value = value * 16 + static_cast<unsigned>(d);
  }
  *out = value;
  return true;
}

bool IsHexText(const std::string& text, std::size_t digits) {
  if (text.size() != digits) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::optional<PackageEntry> ParseLine(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t at = 0;
  while (fields.size() < 11) {
    const std::size_t blank = line.find(' ', at);
    if (blank == std::string::npos) return std::nullopt;
    fields.push_back(line.substr(at, blank - at));
    at = blank + 1;
  }
  PackageEntry e;
  e.name = line.substr(at);
  std::uint64_t method = 0, madeBy = 0;
  if (!ParseNumber(fields[0], &e.offset) || !ParseNumber(fields[1], &e.span) ||
      !ParseNumber(fields[2], &method) || !ParseHex(fields[3], 8, &e.crc) ||
      !ParseNumber(fields[4], &e.compressed) || !ParseNumber(fields[5], &e.size) ||
      !IsHexText(fields[6], 64) || !ParseNumber(fields[7], &madeBy) ||
      !ParseHex(fields[8], 8, &e.attributes) || !ParseHex(fields[9], 8, &e.dosTime) ||
      e.name.empty() || method > 0xffff || madeBy > 0xff) {
    return std::nullopt;
  }
  if (fields[10] != "-") {
    const std::string& hex = fields[10];
    if (hex.empty() || hex.size() % 2 != 0 || hex.size() > 2 * 0xffff) return std::nullopt;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
      std::uint32_t byte = 0;
      if (!ParseHex(hex.substr(i, 2), 2, &byte)) return std::nullopt;
      e.timestamp.push_back(static_cast<unsigned char>(byte));
    }
  }
  for (unsigned char c : e.name) {
    if (c < 0x20) return std::nullopt;
  }
  e.method = static_cast<unsigned>(method);
  e.madeBy = static_cast<unsigned>(madeBy);
  e.sha256 = fields[6];
  return e;
}

ItemMetadata MetadataOf(const PackageEntry& e) {
  ItemMetadata meta;
  meta.madeBy = e.madeBy;
  meta.externalAttributes = e.attributes;
  meta.dosDateTime = e.dosTime;
  if (!e.timestamp.empty()) {
    // As the field stands in the header: its id and length first.
    std::vector<unsigned char> extra(4 + e.timestamp.size());
    extra[0] = 0x55;
    extra[1] = 0x54;
    extra[2] = static_cast<unsigned char>(e.timestamp.size() & 0xff);
    extra[3] = static_cast<unsigned char>(e.timestamp.size() >> 8);
    std::copy(e.timestamp.begin(), e.timestamp.end(), extra.begin() + 4);
    ReadExtendedTimestamp(extra, &meta);
  }
  return meta;
}

// Copies the installed file `from` to the staging file `to` while hashing
// it; true when the copy is complete and its SHA-256 is `sha256`.
bool CopyIfSame(const std::wstring& from, const std::wstring& to, const PackageEntry& e) {
  ScopedFile in = OpenFile(from, "rb");
  if (!in) return false;
  CreateFoldersForFile(to);
  ScopedFile out = CreateItemFile(to);
  if (!out) return false;
  Digest hash(Digest::Kind::kSha256);
  std::vector<char> block(256 * 1024);
  std::uint64_t total = 0;
  for (;;) {
    const std::size_t got = std::fread(block.data(), 1, block.size(), in.get());
    if (got > 0) {
      hash.Add(block.data(), got);
      total += got;
      if (total > e.size || std::fwrite(block.data(), 1, got, out.get()) != got) return false;
    }
    if (got < block.size()) break;
  }
  if (std::ferror(in.get()) || total != e.size || hash.FinishHex() != e.sha256) return false;
  return FinishItemFile(std::move(out), to, MetadataOf(e));
}

// Decodes the item whose span starts at the position of `in` into the
// staging file `to`, reading block by block; empty when its bytes are what
// the entry lists, else why not.
std::string DecodeSpan(std::FILE* in, const PackageEntry& e, const std::wstring& to,
                       ItemDecoder& decoder) {
  using namespace zip_format;
  unsigned char fixed[kLocalSize];
  LocalHeader header;
  if (e.span < kLocalSize || std::fread(fixed, 1, kLocalSize, in) != kLocalSize ||
      !ParseLocalFixed(fixed, &header)) {
    return "no local header";
  }
  if (header.HeaderSize() > e.span) return "header cut short";
  if ((header.flags & kFlagEncrypted) != 0) return "encrypted";
  if (header.method != e.method || !ItemDecoder::Supports(e.method)) return "method not as listed";
  std::string rest(header.nameSize + header.extraSize, '\0');
  if (!rest.empty() && std::fread(&rest[0], 1, rest.size(), in) != rest.size()) return "header cut short";
  if (header.nameSize != e.name.size() || rest.compare(0, header.nameSize, e.name) != 0) {
    return "name not as listed";
  }
  if (e.compressed > e.span - header.HeaderSize()) return "data cut short";
  CreateFoldersForFile(to);
  ScopedFile out = CreateItemFile(to);
  if (!out) return "staged file not created";
  Digest hash(Digest::Kind::kSha256);
  bool writeFailed = false;
  const ItemDecoder::Sink sink = [&](const unsigned char* data, std::size_t size) {
    hash.Add(data, size);
    if (std::fwrite(data, 1, size, out.get()) != size) {
      writeFailed = true;
      return ItemStatus{ItemError::kWriteFailed, "write failed"};
    }
    return ItemStatus{};
  };
  ItemStatus status = decoder.Begin(e.method, e.size);
  std::vector<unsigned char> block(256 * 1024);
  std::uint64_t left = e.compressed;
  while (status.ok() && left > 0 && !decoder.Ended()) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
    if (std::fread(block.data(), 1, want, in) != want) return "data cut short";
    left -= want;
    std::size_t used = 0;
    status = decoder.Take(block.data(), want, sink, &used);
  }
  if (status.ok()) status = decoder.End();
  if (status.ok()) status = decoder.Check(e.size, e.crc);
  if (!status.ok()) return writeFailed ? "staged file not written" : std::string("data: ") + status.why;
  if (hash.FinishHex() != e.sha256) return "SHA-256 not as listed";
  if (!FinishItemFile(std::move(out), to, MetadataOf(e))) return "staged file not written";
  return {};
}

bool Cancelled(const std::shared_ptr<const CancelFlag>& cancel) {
  return cancel && cancel->IsCancelled();
}

}  // namespace

std::optional<std::vector<PackageEntry>> ParsePackageEntries(const std::string& text,
                                                             std::uint64_t packageSize) {
  std::vector<PackageEntry> entries;
  std::size_t start = 0;
  bool header = false;
  std::uint64_t end = 0;
  while (start < text.size()) {
    const std::size_t lf = text.find('\n', start);
    if (lf == std::string::npos) return std::nullopt;  // cut off
    const std::string line = text.substr(start, lf - start);
    start = lf + 1;
    if (!header) {
      if (line != kEntriesHeader) return std::nullopt;
      header = true;
      continue;
    }
    std::optional<PackageEntry> e = ParseLine(line);
    if (!e || e->offset < end || e->span > packageSize || e->offset > packageSize - e->span ||
        e->compressed > e->span) {
      return std::nullopt;
    }
    end = e->offset + e->span;
    entries.push_back(std::move(*e));
  }
  if (!header) return std::nullopt;
  return entries;
}

std::vector<ByteSpan> JoinSpans(const std::vector<PackageEntry>& entries,
                                const std::vector<std::size_t>& wanted, std::uint64_t gap) {
  std::vector<ByteSpan> spans;
  for (std::size_t index : wanted) {
    const PackageEntry& e = entries[index];
    if (!spans.empty() && e.offset <= spans.back().first + spans.back().length + gap) {
      spans.back().length = e.offset + e.span - spans.back().first;
    } else {
      spans.push_back({e.offset, e.span});
    }
  }
  return spans;
}

std::string Sha256Hex(const std::string& bytes) {
  Digest hash(Digest::Kind::kSha256);
  hash.Add(bytes.data(), bytes.size());
  return hash.FinishHex();
}

std::string Sha512Hex(const std::string& bytes) {
  Digest hash(Digest::Kind::kSha512);
  hash.Add(bytes.data(), bytes.size());
  return hash.FinishHex();
}

std::optional<std::string> FileSha256Hex(const std::wstring& path) {
  std::optional<std::string> bytes = FileDigest(path, Digest::Kind::kSha256);
  if (!bytes) return std::nullopt;
  return HexOf(*bytes);
}

DifferentialResult StageDifferential(const DifferentialInputs& in) {
  DifferentialResult result;
  auto giveUp = [&result](std::string why) {
    result.staging.reset();
    result.why = std::move(why);
    return std::move(result);
  };
  const std::vector<PackageEntry>& entries = *in.entries;
  // What the previous version's record says is there, by path.
  std::map<std::wstring, InstalledFile> recorded;
  for (const InstalledFile& file : in.installed->files) recorded[file.path] = file;

  // Every item's path, checked as a full extraction checks it; a package
  // that one would refuse is left to it.
  std::vector<std::wstring> names(entries.size());
  std::set<std::wstring> seen;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    names[i] = NormaliseItemName(Utf8ToWide(entries[i].name), kPathSeparatorChar);
    if (names[i].empty()) continue;
    if (!IsPortableItemName(names[i], kPathSeparatorChar)) return giveUp("an item name a full extraction refuses");
    if (!seen.insert(RecordPath(names[i])).second) return giveUp("an item name twice");
  }

  bool diskFull = false;
  result.staging = StagingArea::Create(in.installDir, &diskFull);
  if (!result.staging) return giveUp("no staging folder");
  const std::wstring staged = result.staging->filesDir();

  // The plan, from the record alone: an item whose path the record holds
  // with the item's size and CRC-32 was installed with these bytes and may
  // be kept; every other item is fetched. Whether a candidate is still
  // those bytes (not changed by the user since) its SHA-256 tells, taken
  // while it is copied, beside the fetch of the others.
  std::vector<std::size_t> fetch, candidates;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (names[i].empty() || IsFolderItemName(names[i], kPathSeparatorChar)) continue;
    const auto at = recorded.find(RecordPath(names[i]));
    if (at != recorded.end() && at->second.size == entries[i].size && at->second.crc32 == entries[i].crc) {
      candidates.push_back(i);
    } else {
      fetch.push_back(i);
    }
  }
  auto share = [&](const std::vector<std::size_t>& wanted, std::uint64_t* spanBytes) {
    *spanBytes = 0;
    for (const ByteSpan& span : JoinSpans(entries, wanted, kJoinGap)) *spanBytes += span.length;
    return in.entriesFileSize + *spanBytes;
  };
  std::uint64_t planned = 0;
  const std::uint64_t toFetch = share(fetch, &planned);
  if (static_cast<double>(toFetch) > kMaxFetchShare * static_cast<double>(in.packageSize)) {
    return giveUp(FormatText("%llu of %llu bytes changed: more than the differential limit",
                             static_cast<unsigned long long>(toFetch),
                             static_cast<unsigned long long>(in.packageSize)));
  }
  if (in.planned && !fetch.empty()) {
    in.planned(planned);
    result.planned = true;
  }

  // Copies the candidates into the staging folder on a thread of its own
  // while the ranges come; `edited` gets those whose bytes are not the
  // entries file's any more (they are fetched afterwards).
  std::vector<std::size_t> edited;
  std::atomic<bool> stop{false};
  std::thread copier([&] {
    for (std::size_t i : candidates) {
      if (stop || Cancelled(in.cancel)) {
        stop = true;
        return;
      }
      const std::wstring rel = NativeRelativePath(RecordPath(names[i]));
      if (LookInTree(in.installDir, rel) == TreeEntry::kFile &&
          CopyIfSame(in.installDir + rel, staged + rel, entries[i])) {
        ++result.keptFiles;
      } else {
        RemoveFile(staged + rel);
        edited.push_back(i);
      }
    }
  });
  // Fetches `wanted` and decodes each item into the staging folder; empty
  // when all came as listed, else why not.
  auto fetchItems = [&](const std::vector<std::size_t>& wanted) -> std::string {
    if (wanted.empty()) return {};
    const std::vector<ByteSpan> spans = JoinSpans(entries, wanted, kJoinGap);
    std::uint64_t spanBytes = 0;
    for (const ByteSpan& span : spans) spanBytes += span.length;
    RemoveFile(in.scratch);
    SpanFetch fetched = in.fetch(spans, in.scratch);
    if (!fetched.ok) {
      RemoveFile(in.scratch);
      result.cancelled = fetched.cancelled || Cancelled(in.cancel);
      return "ranges: " + fetched.why;
    }
    if (QueryFileSize(in.scratch) != static_cast<std::int64_t>(spanBytes)) {
      RemoveFile(in.scratch);
      return "ranges: not the length asked for";
    }
    ScopedFile file = OpenFile(in.scratch, "rb");
    ItemDecoder decoder;
    std::size_t next = 0;
    std::uint64_t base = 0;  // where the current span starts in the file
    std::string why;
    for (const ByteSpan& span : spans) {
      for (; why.empty() && next < wanted.size() && entries[wanted[next]].offset < span.first + span.length;
           ++next) {
        const PackageEntry& e = entries[wanted[next]];
        if (!file || !SeekFile(file.get(), static_cast<std::int64_t>(base + e.offset - span.first))) {
          why = "ranges unreadable";
          break;
        }
        const std::string bad = DecodeSpan(
            file.get(), e, staged + NativeRelativePath(RecordPath(names[wanted[next]])), decoder);
        if (!bad.empty()) why = e.name + ": " + bad;
        ++result.fetchedItems;
      }
      base += span.length;
    }
    file.reset();
    RemoveFile(in.scratch);
    result.fetchedBytes += spanBytes;
    return why;
  };
  std::string why = fetchItems(fetch);
  if (!why.empty()) stop = true;
  copier.join();
  if (why.empty() && (stop || Cancelled(in.cancel))) {
    result.cancelled = true;
    why = "cancelled";
  }
  if (!why.empty()) return giveUp(why);
  // Files the user changed since they were installed come as the others.
  std::sort(edited.begin(), edited.end());
  if (!edited.empty() && !result.planned && in.planned) {
    std::uint64_t more = 0;
    share(edited, &more);
    in.planned(more);
    result.planned = true;
  }
  why = fetchItems(edited);
  if (!why.empty()) return giveUp(why);

  // What the staging folder holds, as a full extraction says it.
  ExtractResult& x = result.extracted;
  x.archiveOpened = true;
  x.itemCount = static_cast<std::int64_t>(entries.size());
  std::set<std::wstring> folders;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    x.uncompressedBytes += entries[i].size;
    if (names[i].empty()) continue;
    const bool folder = IsFolderItemName(names[i], kPathSeparatorChar);
    const std::wstring path = RecordPath(names[i]);
    for (const std::wstring& parent : RecordFoldersOf(path, folder)) {
      if (!folders.insert(parent).second) continue;
      x.written.folders.push_back(parent);
      if (!CreateItemFolder(staged + NativeRelativePath(parent) + kPathSeparator)) {
        return giveUp("staged folder not created");
      }
    }
    if (!folder) x.written.files.push_back({path, entries[i].size, entries[i].crc});
  }
  return result;
}
