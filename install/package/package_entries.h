// The package's entries file and the upgrade that fetches only the items
// whose bytes changed.
//
// The entries file, published beside the package (the package URL with
// ".entries" appended) and named by the signed release manifest (its
// SHA-512 and length, release_manifest.h), lists every item of the package
// in package order, one line each after the header line
// "tazel-package-entries 1" (UTF-8, LF):
//   <offset> <span> <method> <crc32 hex8> <compressed> <size> <sha256 hex64>
//   <made-by host> <external attributes hex8> <DOS time hex8> <timestamp>
//   <name>
// offset: where the item's local header starts; span: the bytes from there
// up to the next item's header (or the central directory): header, data
// and descriptor; timestamp: the body of the local header's extended
// timestamp field in hex ("-" for none), which the item's times come from
// as in a full extraction; the name as stored, the rest of the line.
// scripts/sign_package.py writes it from the package's central directory.
//
// The differential upgrade (StageDifferential): with a previous version in
// the install folder and its record of installed files, each item whose
// path the record holds with the item's size is copied from the install
// folder into the staging folder while its SHA-256 is taken; only a copy
// whose hash is the entries file's is kept. The other items are fetched as
// byte ranges of the package (neighbours joined), decoded through the
// package's item decoder and checked against the entries file (size, CRC-32
// and SHA-256). So every staged byte is one the signed manifest vouches
// for, whichever way it came, and the commit that follows is the one of a
// full package. Anything missing or odd gives up the attempt (the caller
// then downloads the whole package): no entries file, a range not answered
// as asked, bytes not as listed, or more to fetch than kMaxFetchShare of
// the package.
//
// Thread: the worker thread of the install job. Failures are values.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "install/archive/extract_package.h"
#include "install/files/installed_files.h"
#include "install/transaction/staging_area.h"
#include "sys/cancel_flag.h"

inline constexpr char kPackageEntriesSuffix[] = ".entries";
// An entries file is about 200 bytes per item; a longer one is refused.
inline constexpr std::int64_t kPackageEntriesLimit = 64LL << 20;
// When the bytes to fetch (ranges and the entries file) are more than this
// share of the package, the whole package is downloaded instead: a few
// large requests are as quick, and the full download streams into the
// extraction.
inline constexpr double kMaxFetchShare = 0.70;
// Ranges closer than this are fetched as one: a request costs more than
// the few bytes between them.
inline constexpr std::uint64_t kJoinGap = 16 * 1024;

struct PackageEntry {
  std::uint64_t offset = 0;
  std::uint64_t span = 0;
  unsigned method = 0;
  std::uint32_t crc = 0;
  std::uint64_t compressed = 0;
  std::uint64_t size = 0;
  std::string sha256;  // 64 lowercase hex digits
  unsigned madeBy = 0;
  std::uint32_t attributes = 0;
  std::uint32_t dosTime = 0;
  std::vector<unsigned char> timestamp;  // the extended timestamp field's body; empty: none
  std::string name;  // as stored (UTF-8)
};

// The entries of `text`; nullopt for a missing header, a malformed line,
// or spans that overlap, are out of package order or end past
// `packageSize`.
std::optional<std::vector<PackageEntry>> ParsePackageEntries(const std::string& text,
                                                             std::uint64_t packageSize);

// Bytes [first, first + length) of the package.
struct ByteSpan {
  std::uint64_t first = 0;
  std::uint64_t length = 0;
};

// The spans that cover `wanted` (indexes into `entries`, ascending),
// neighbours closer than `gap` joined.
std::vector<ByteSpan> JoinSpans(const std::vector<PackageEntry>& entries,
                                const std::vector<std::size_t>& wanted, std::uint64_t gap);

// Fetches `spans` of the package, their bytes one after the other into
// `target`; `progress(received)` hears of the bytes so far (all spans).
// Ok only when every answer was exactly its span; otherwise `why` says
// what went wrong.
struct SpanFetch {
  bool ok = false;
  bool cancelled = false;
  // The server answered, but not with the ranges asked for (no ranges,
  // another range): another route would not do better.
  bool refused = false;
  std::string why;
};
using SpanFetcher = std::function<SpanFetch(const std::vector<ByteSpan>& spans,
                                            const std::wstring& target)>;

struct DifferentialResult {
  // Set: the staging folder holds the whole new version and `extracted`
  // says what it holds (as a full extraction would). Unset: give up, for
  // `why`; nothing of the attempt is left.
  std::unique_ptr<StagingArea> staging;
  ExtractResult extracted;
  bool cancelled = false;
  std::string why;
  bool planned = false;  // `planned` was told: ranges were to be fetched
  std::uint64_t fetchedBytes = 0;  // the ranges' bytes
  std::int64_t keptFiles = 0;
  std::int64_t fetchedItems = 0;
};

struct DifferentialInputs {
  std::wstring installDir;  // ends in a separator
  std::uint64_t packageSize = 0;
  std::uint64_t entriesFileSize = 0;  // counted against kMaxFetchShare
  const std::vector<PackageEntry>* entries = nullptr;
  const InstalledFiles* installed = nullptr;  // the previous version's record
  std::wstring scratch;  // a file for the fetched ranges (removed afterwards)
  SpanFetcher fetch;
  // Told the bytes to fetch before the first range goes out.
  std::function<void(std::uint64_t toFetch)> planned;
  std::shared_ptr<const CancelFlag> cancel;
};

DifferentialResult StageDifferential(const DifferentialInputs& in);

// The SHA-256 of `bytes` in 64 lowercase hex digits.
std::string Sha256Hex(const std::string& bytes);

// The SHA-512 of `bytes` in 128 lowercase hex digits.
std::string Sha512Hex(const std::string& bytes);

// The SHA-256 of a whole file in 64 lowercase hex digits; nullopt when it
// cannot be read.
std::optional<std::string> FileSha256Hex(const std::wstring& path);
