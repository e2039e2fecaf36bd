// Extracting a package while it downloads: the archive is read front to
// back as its bytes arrive, and each item is written into a staging folder
// as soon as its local header and data are there. When the file is
// complete, Finish checks the central directory against everything that
// was written; only then is the staging folder's content worth anything.
//
// Thread: one thread at a time (the pumping caller, or the thread of a
// StreamingExtraction, streaming_extraction.h). Besides it, the stream may
// run a few worker threads of its own (zip_stream_workers.h) that decode
// whole items of known sizes; the pumping thread parses every header,
// makes every folder and file in archive order and decodes the items the
// workers do not take (large ones, those with a large Zstandard window,
// those whose sizes only a descriptor gives, any while the workers are
// full). Every thread decodes through the one item decoder
// (item_decoder.h). Each outcome and Restart waits
// for the workers first; the destructor joins them. The stream writes only
// below its staging folder, through the same name normaliser and link
// checks as ExtractPackage.
//
// Memory stays flat whatever the package's size: one read buffer, one
// decoding window (a Zstandard one of at most 8 MiB on the pumping thread,
// 1 MiB on a worker) and output buffer per thread, the workers' queue of
// compressed items (at most ZipStreamWorkers::kMaxBytes), and a small
// record per item.
//
// Outcomes, as values:
//  - kExtracted: Finish found the directory agreeing with every item
//    written; the result lists the files and folders in the staging folder.
//  - kFallBack: the archive is laid out in a way a front-to-back reader
//    cannot follow (a stored or Zstandard item whose size only a
//    descriptor gives, a directory in another order than the items, an
//    item the staging folder cannot take as it comes); nothing is wrong with the package as
//    far as the stream can tell. The caller extracts the complete file
//    with ExtractPackage into the (again empty) staging folder.
//  - kFailed: the package is unusable (an item's data or records are
//    wrong, records disagree, bytes outside every item, the complete file
//    is no archive) or a write failed; failures name the items and reasons
//    as ExtractPackage's do.
//  - kCancelled: the cancel flag was seen.
// With workers, the failure reported is still the one of the earliest item
// that fails, as when the items are read one after the other.
// Whatever the outcome other than kExtracted, everything the stream wrote
// into the staging folder has been removed again (also when the stream is
// destroyed before its Finish).
//
// The source file only grows, except that a transfer may start it over
// from byte 0 (a server that cannot resume): the stream keeps the last
// bytes it read and compares them on every read, so a file that shrank or
// whose earlier bytes changed starts the stream over as well (Restart).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "install/archive/byte_source.h"
#include "install/archive/extract_package.h"
#include "install/archive/item_decoder.h"
#include "install/archive/item_error.h"
#include "install/archive/zip_format.h"
#include "install/archive/zip_stream_workers.h"
#include "install/files/item_file.h"
#include "sys/cancel_flag.h"
#include "sys/files.h"

enum class ZipStreamState {
  kStreaming,  // waiting for more bytes
  kItemsDone,  // every item is written; the directory is next: call Finish
  kExtracted,
  kFallBack,
  kFailed,
  kCancelled,
};
// The state's name for the support log.
const char* ZipStreamStateName(ZipStreamState state);

struct ZipStreamOptions {
  // The most all files together may hold (the free space of the staging
  // folder's volume, say); more fails with noRoom before it is
  // written.
  std::uint64_t maxTotalBytes = UINT64_MAX;
  // Keep the SHA-512 of every byte of the package, in order, for a
  // signature check of exactly the bytes that were extracted.
  bool computeSha512 = false;
  // Threads decoding whole items beside the pumping one: 0 none, below 0
  // the hardware's threads (at most 4).
  int workers = -1;
  // Called by a worker thread (holding no lock of the stream's) whenever
  // it ends an item, so that a waiting pumping thread can look at done().
  std::function<void()> workerMoved;
};

// What the stream achieved, as an extraction (extract_package.h) says it,
// so that the job checks, reports and commits it as one made after the
// download; beside it the stream's own outcome.
//  - written (kExtracted): each file once (a name that comes twice keeps
//    the later item, as ExtractPackage's overwrite does), in archive order,
//    and every folder the stream made (from folder items and from files'
//    paths), a parent before its children; relative to the staging folder
//    as the record keeps paths.
//  - failures (kFailed): what ExtractPackage would report (its naming: the
//    item's name, or "#<index>"); archiveOpened is false when the complete
//    file is not a readable archive; noRoom when the output would not fit,
//    with the room the package needs and what the staging folder's volume
//    has.
//  - itemCount, uncompressedBytes: what the central directory declares,
//    also for a stream that failed or was cancelled before it got there.
//  - cancelled: kCancelled.
struct ZipStreamResult : ExtractResult {
  ZipStreamState state = ZipStreamState::kStreaming;
  std::string sha512;  // 64 bytes, when asked for and kExtracted
  std::string detail;  // why it fell back or failed, for the log
};

class Digest;

class ZipStream {
 public:
  // `stagingDir` (ending in a separator) exists and is empty.
  explicit ZipStream(std::wstring stagingDir, ZipStreamOptions options = {});
  ~ZipStream();
  ZipStream(const ZipStream&) = delete;
  ZipStream& operator=(const ZipStream&) = delete;

  // Reads what `source` holds below `available` bytes and writes every
  // item it completes; returns when it needs bytes beyond that, or on an
  // outcome. `cancel` (may be null) is looked at between reads.
  ZipStreamState Pump(ByteSource& source, std::int64_t available, const CancelFlag* cancel);

  // The source starts over at byte 0: what was written goes, the stream
  // begins anew. Nothing after an outcome other than kStreaming/kItemsDone.
  void Restart();

  // The package is complete at `packagePath`, `length` bytes (`source`
  // reads the same file). Reads the rest, checks the directory against the
  // items and applies the items' times and permissions. After it, the
  // stream is spent.
  ZipStreamResult Finish(ByteSource& source, const std::wstring& packagePath, std::int64_t length,
                         const CancelFlag* cancel);

  ZipStreamState state() const { return state_; }
  // Bytes read and parsed so far, and items written or handed to a worker
  // (for progress).
  std::int64_t consumed() const { return bufferStart_ + static_cast<std::int64_t>(head_); }
  // Bytes of the package taken in so far: consumed(), less the items a
  // worker has not finished yet.
  std::int64_t done() const;
  std::int64_t itemsWritten() const { return static_cast<std::int64_t>(entries_.size()); }
  const std::string& detail() const { return detail_; }

 private:
  // kCollect: the item's compressed data is gathered for a worker.
  enum class Phase { kHeader, kData, kSlack, kEnd, kCollect };
  enum class Kind { kFile, kFolder, kSkipped };
  // What the stream saw of one item, for the check against the directory.
  struct Entry {
    std::uint64_t offset = 0;
    std::string rawName;
    std::wstring name;
    unsigned method = 0;
    unsigned flags = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    Kind kind = Kind::kSkipped;
    ItemMetadata applied;  // what the file was finished with when closed
  };

  bool Step(ByteSource& source);
  bool StartItem(ByteSource& source);
  bool CopyData(ByteSource& source);
  bool EndItem(ByteSource& source);
  bool Ensure(ByteSource& source, std::size_t bytes);
  bool PrepareTarget(const std::wstring& name, bool folder);
  void Consume(std::size_t bytes) { head_ += bytes; }
  ItemStatus Write(const unsigned char* data, std::size_t size);
  bool HandOver();
  // The item of index `index` (by default the one being read) failed; an
  // earlier item a worker failed on wins.
  void Fail(std::wstring item, ItemError reason, const char* why, bool noRoom = false,
            std::size_t index = SIZE_MAX);
  bool FailedByWorker();
  void FallBack(const char* why);
  void RemoveOutput();
  void Reset();
  void CheckDirectory(const std::wstring& packagePath, ZipStreamResult* result);

  std::wstring staging_;
  ZipStreamOptions options_;
  ZipStreamState state_ = ZipStreamState::kStreaming;
  std::string detail_;
  std::vector<ItemFailure> failures_;
  bool roomExceeded_ = false;
  bool notArchive_ = false;
  bool finishing_ = false;
  bool startOver_ = false;

  // The window of the file in memory: buffer_[0] is at bufferStart_;
  // [head_, tail_) is read and not yet handled.
  std::vector<unsigned char> buffer_;
  std::int64_t bufferStart_ = 0;
  std::size_t head_ = 0;
  std::size_t tail_ = 0;
  std::int64_t available_ = 0;
  std::unique_ptr<Digest> sha512_;

  // The item being read.
  Phase phase_ = Phase::kHeader;
  zip_format::LocalHeader local_;
  Entry current_;
  bool sizesKnown_ = false;
  std::uint64_t inLeft_ = 0;  // compressed bytes still to come, when known
  std::uint64_t inRead_ = 0;
  ItemDecoder decoder_;
  ItemDecoder::Sink sink_;  // Write
  bool roomHit_ = false;    // the sink's failure was the room's
  ScopedFile out_;
  std::wstring outPath_;
  std::uint64_t totalWritten_ = 0;

  std::vector<Entry> entries_;
  std::int64_t itemsEnd_ = -1;  // where the directory begins, once seen
  std::vector<std::wstring> folders_;          // made by the stream, parents first
  std::map<std::wstring, std::size_t> files_;  // name -> index in entries_ of the item written last

  ItemJob job_;  // the item being collected for a worker
  std::unique_ptr<ZipStreamWorkers> workers_;  // declared last: stopped first
};
