// Inflating whole archive items on a few threads beside the one that reads
// the package, so a package of many items is extracted about as fast as
// the cores allow while it downloads.
//
// The reading thread (a ZipStream) parses every header itself, makes the
// item's folders and file in order, collects the item's complete
// compressed data in memory and hands the item over as a job; a worker
// decodes it into the open file, checks its size and CRC against the
// local header and finishes the file. Everything that depends on the order
// of the items (names, folders, a later item replacing an earlier one)
// stays with the reading thread; a worker only fills one file it is given.
//
// Thread contract: every public call comes from the one reading thread.
// The workers are private; each wait of theirs and of the reading thread
// is a condition-variable wait with a time limit and a predicate checked
// under the lock, every flag they look at is set under that lock, and the
// destructor stops and joins them all.
//
// Memory: the compressed bytes of queued and running jobs together stay
// below kMaxBytes (HasRoom); an item larger than kMaxItemBytes, or whose
// decoding window (ItemDecoder::WindowBytes; for Zstandard data, what its
// frames declare, ItemDecoder::ZstdWindowBytes, judged by the reader once
// the data is collected) is larger than kMaxWindowBytes, never becomes a
// job, so a package of any size adds at most that much per worker.
//
// Failures are values: a job that fails is recorded with its item's
// index, and EarliestFailure gives the one of the lowest index, so that
// the outcome is the one reading the items one after the other would give.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "install/archive/extract_package.h"  // ItemFailure
#include "install/archive/item_decoder.h"
#include "install/archive/item_error.h"
#include "install/files/item_file.h"
#include "sys/files.h"

// One item for a worker: its complete compressed data and the open file.
struct ItemJob {
  std::size_t index = 0;    // the item's place in the archive
  std::uint64_t offset = 0;  // where its local header starts in the package
  std::wstring name;         // for a failure
  std::wstring path;         // the file being written
  ScopedFile out;
  std::vector<unsigned char> data;
  unsigned method = 0;       // one the decoder supports
  std::uint64_t size = 0;    // as declared by the local header
  std::uint32_t crc = 0;
  ItemMetadata applied;      // what the file is finished with
};

struct ItemJobFailure {
  std::size_t index = 0;
  ItemFailure failure;
  const char* why = "";
};

class ZipStreamWorkers {
 public:
  static constexpr std::uint64_t kMaxBytes = 1024 * 1024;
  static constexpr std::uint64_t kMaxItemBytes = 512 * 1024;
  static constexpr std::uint64_t kMaxWindowBytes = 1024 * 1024;
  static constexpr std::size_t kMaxJobs = 32;

  // Starts `count` threads (at least 1). `moved` (may be empty) is called
  // by a worker, holding no lock of this object, after each job it ends.
  // (A cancel reaches the jobs through the reader: StopFromAndWait(0).)
  ZipStreamWorkers(int count, std::function<void()> moved);
  ~ZipStreamWorkers();
  ZipStreamWorkers(const ZipStreamWorkers&) = delete;
  ZipStreamWorkers& operator=(const ZipStreamWorkers&) = delete;

  // The number of threads for `requested` (below 1: the hardware's
  // threads, at most 4).
  static int CountFor(int requested);

  // True when an item of `compressedBytes` whose decoding takes a window
  // of `windowBytes` may become a job now: neither too large, and room left within kMaxBytes and kMaxJobs. Only the reading
  // thread adds jobs, so the answer holds until it submits one.
  bool HasRoom(std::uint64_t compressedBytes, std::uint64_t windowBytes) const;
  void Submit(ItemJob job);

  // The offset of the earliest item not yet done, or `otherwise` when no
  // job is queued or running.
  std::uint64_t DoneUpTo(std::uint64_t otherwise) const;
  bool Idle() const;
  // How many decoders the jobs so far have needed (at most the threads).
  std::size_t Decoders() const;

  // The failure of the lowest index so far, without waiting.
  std::optional<ItemJobFailure> EarliestFailure() const;

  // Jobs of index `index` and above are dropped: queued ones are not run,
  // running ones stop at their next piece, neither reports a failure. The
  // others run on. Then waits until no job is queued or running.
  void StopFromAndWait(std::size_t index);
  // Waits until every job has ended.
  void Wait() { StopFromAndWait(SIZE_MAX); }
  // After a wait: forgets the failures and the stop, for a stream that
  // starts over.
  void Clear();

 private:
  void Run();
  std::optional<ItemJobFailure> Inflate(ItemDecoder& decoder, ItemJob& job);
  bool Dropped(std::size_t index) const;

  std::function<void()> moved_;
  mutable std::mutex lock_;
  std::condition_variable work_;  // for the workers: a job or the end
  std::condition_variable idle_;  // for the reader: a job ended
  std::deque<ItemJob> queue_;
  std::map<std::size_t, std::uint64_t> pending_;  // index -> offset, queued or running
  std::uint64_t bytes_ = 0;                       // compressed bytes of pending jobs
  std::vector<ItemJobFailure> failures_;
  std::size_t stopFrom_ = SIZE_MAX;
  bool end_ = false;
  std::vector<std::unique_ptr<ItemDecoder>> decoders_;  // free ones, the last given back last
  std::size_t madeDecoders_ = 0;
  std::vector<std::thread> threads_;
};
