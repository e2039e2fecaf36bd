#include "install/archive/zip_stream.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <utility>

#include "install/archive/digest.h"
#include "install/archive/item_name.h"
#include "install/archive/stream_files.h"
#include "install/archive/zip_reader.h"
#include "install/files/file_steps.h"
#include "install/files/item_file.h"
#include "sys/os.h"
#include "sys/path.h"
#include "sys/text.h"

using namespace zip_format;

namespace {

// Large enough for any local header (30 + 2 * 64 KiB of name and extra).
constexpr std::size_t kBufferSize = 256 * 1024;
constexpr std::size_t kOutBufferSize = 64 * 1024;
// How many bytes before the read end are read again with every read, to
// notice a file that started over.
constexpr std::size_t kAnchorSize = 32;
// Below this many files per thread, finishing files again stays on one.
constexpr std::size_t kFilesPerHelper = 64;

std::wstring IndexName(std::size_t index) {
  return FormatWideText(L"#%lld", static_cast<long long>(index));
}

// Why the write just made failed (asked on the thread that made it).
ItemError WriteError() { return LastErrorIsDiskFull() ? ItemError::kDiskFull : ItemError::kWriteFailed; }

}  // namespace

ZipStream::ZipStream(std::wstring stagingDir, ZipStreamOptions options)
    : staging_(std::move(stagingDir)),
      options_(options),
      buffer_(kBufferSize),
      decoder_(kOutBufferSize),
      sink_([this](const unsigned char* data, std::size_t size) { return Write(data, size); }) {
  if (options_.computeSha512) sha512_ = std::make_unique<Digest>(Digest::Kind::kSha512);
  if (options_.workers != 0) {
    workers_ = std::make_unique<ZipStreamWorkers>(ZipStreamWorkers::CountFor(options_.workers),
                                                  options_.workerMoved);
  }
}

ZipStream::~ZipStream() {
  workers_.reset();  // joined before their files go
  if (state_ != ZipStreamState::kExtracted) RemoveOutput();
}

std::int64_t ZipStream::done() const {
  return workers_ ? static_cast<std::int64_t>(workers_->DoneUpTo(static_cast<std::uint64_t>(consumed())))
                  : consumed();
}

void ZipStream::RemoveOutput() {
  // No worker may still write a file that goes.
  if (workers_) workers_->StopFromAndWait(0);
  job_ = ItemJob();
  if (out_) {
    out_.reset();
    RemoveFile(outPath_);
  }
  for (const auto& file : files_) RemoveFile(staging_ + file.first);
  files_.clear();
  for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) RemoveEmptyFolder(staging_ + *it);
  folders_.clear();
}

void ZipStream::Reset() {
  RemoveOutput();
  entries_.clear();
  bufferStart_ = 0;
  head_ = tail_ = 0;
  phase_ = Phase::kHeader;
  itemsEnd_ = -1;
  totalWritten_ = 0;
  startOver_ = false;
  available_ = 0;  // what was told counted the old bytes
  if (options_.computeSha512) sha512_ = std::make_unique<Digest>(Digest::Kind::kSha512);
  if (workers_) workers_->Clear();
}

void ZipStream::Restart() {
  if (state_ != ZipStreamState::kStreaming && state_ != ZipStreamState::kItemsDone) return;
  Reset();
  state_ = ZipStreamState::kStreaming;
}

void ZipStream::Fail(std::wstring item, ItemError reason, const char* why, bool noRoom, std::size_t index) {
  if (index == SIZE_MAX) index = entries_.size();
  if (workers_) {
    // Items after this one no longer matter; those before it may still
    // fail, and the earliest failure is the one a reader going from item
    // to item would have met.
    workers_->StopFromAndWait(index);
    if (std::optional<ItemJobFailure> earlier = workers_->EarliestFailure(); earlier && earlier->index <= index) {
      item = earlier->failure.item;
      reason = earlier->failure.reason;
      why = earlier->why;
      noRoom = false;
    }
  }
  failures_.push_back({std::move(item), reason});
  detail_ = why;
  roomExceeded_ = noRoom;
  state_ = ZipStreamState::kFailed;
  RemoveOutput();
}

// True (and an outcome) when a worker failed on an item.
bool ZipStream::FailedByWorker() {
  if (!workers_) return false;
  std::optional<ItemJobFailure> failure = workers_->EarliestFailure();
  if (!failure) return false;
  Fail(failure->failure.item, failure->failure.reason, failure->why, false, failure->index);
  return true;
}

void ZipStream::FallBack(const char* why) {
  // Only an archive whose items so far are sound falls back.
  if (workers_) {
    workers_->StopFromAndWait(entries_.size());
    if (FailedByWorker()) return;
  }
  detail_ = why;
  state_ = ZipStreamState::kFallBack;
  RemoveOutput();
}

// Makes at least `bytes` unhandled bytes ready in the buffer, reading what
// lies below `available_`; false while they have not arrived. Every read
// reads the last kAnchorSize bytes again: when they changed or are gone,
// the file started over and so does the stream.
bool ZipStream::Ensure(ByteSource& source, std::size_t bytes) {
  while (tail_ - head_ < bytes) {
    const std::size_t keep = std::min(head_, kAnchorSize);
    if (head_ > keep) {
      std::memmove(buffer_.data(), buffer_.data() + head_ - keep, tail_ - head_ + keep);
      bufferStart_ += static_cast<std::int64_t>(head_ - keep);
      tail_ -= head_ - keep;
      head_ = keep;
    }
    const std::int64_t read_end = bufferStart_ + static_cast<std::int64_t>(tail_);
    const std::size_t anchor = std::min(tail_, kAnchorSize);
    const std::int64_t room64 =
        std::min<std::int64_t>(static_cast<std::int64_t>(buffer_.size() - tail_), available_ - read_end);
    if (room64 <= 0) return false;
    const std::size_t room = static_cast<std::size_t>(room64);
    unsigned char saved[kAnchorSize];
    std::memcpy(saved, buffer_.data() + tail_ - anchor, anchor);
    const std::int64_t got = source.ReadAt(read_end - static_cast<std::int64_t>(anchor),
                                           buffer_.data() + tail_ - anchor, room + anchor);
    if (got < 0) return false;  // not there yet (a file being renamed, say)
    if (static_cast<std::size_t>(got) < anchor ||
        std::memcmp(saved, buffer_.data() + tail_ - anchor, anchor) != 0) {
      std::memcpy(buffer_.data() + tail_ - anchor, saved, anchor);
      startOver_ = true;
      return false;
    }
    const std::size_t fresh = static_cast<std::size_t>(got) - anchor;
    if (fresh == 0) return false;
    if (sha512_) sha512_->Add(buffer_.data() + tail_, fresh);
    tail_ += fresh;
  }
  return true;
}

ZipStreamState ZipStream::Pump(ByteSource& source, std::int64_t available, const CancelFlag* cancel) {
  available_ = std::max(available_, available);
  while (state_ == ZipStreamState::kStreaming) {
    if (cancel && cancel->IsCancelled()) {
      detail_ = "cancelled";
      state_ = ZipStreamState::kCancelled;
      RemoveOutput();
      break;
    }
    if (FailedByWorker()) break;
    const bool progressed = Step(source);
    if (startOver_) {
      Reset();
      continue;
    }
    if (!progressed) break;
  }
  return state_;
}

// One step of the item being read; false when it needs more bytes or an
// outcome was reached.
bool ZipStream::Step(ByteSource& source) {
  switch (phase_) {
    case Phase::kHeader:
      return StartItem(source);
    case Phase::kData:
    case Phase::kSlack:
    case Phase::kCollect:
      return CopyData(source);
    case Phase::kEnd:
      return EndItem(source);
  }
  return false;
}

bool ZipStream::StartItem(ByteSource& source) {
  if (!Ensure(source, 4)) return false;
  const std::uint32_t signature = Get32(buffer_.data() + head_);
  if (signature == kCentralSignature || signature == kZip64EndSignature || signature == kEndSignature) {
    // Every item is written only once the workers are done with theirs.
    if (workers_) {
      workers_->Wait();
      if (FailedByWorker()) return false;
    }
    itemsEnd_ = consumed();
    state_ = ZipStreamState::kItemsDone;
    return false;
  }
  if (signature != kLocalSignature) {
    // No reader takes bytes here for part of an item: data outside every
    // item, which ZipReader refuses as well.
    if (consumed() == 0) notArchive_ = true;
    // The item before them is the one whose end is wrong.
    const std::size_t last = entries_.empty() ? 0 : entries_.size() - 1;
    Fail(entries_.empty() || entries_[last].name.empty() ? IndexName(last) : entries_[last].name,
         ItemError::kDamagedEntry, "bytes outside every item");
    return false;
  }
  if (!Ensure(source, kLocalSize)) return false;
  ParseLocalFixed(buffer_.data() + head_, &local_);
  if (!Ensure(source, static_cast<std::size_t>(local_.HeaderSize()))) return false;
  const unsigned char* name = buffer_.data() + head_ + kLocalSize;
  current_ = Entry();
  current_.offset = static_cast<std::uint64_t>(consumed());
  current_.rawName.assign(reinterpret_cast<const char*>(name), local_.nameSize);
  current_.name = NormaliseItemName(Utf8ToWide(current_.rawName), kPathSeparatorChar);
  current_.method = local_.method;
  current_.flags = local_.flags;
  const std::wstring failure_name = current_.name.empty() ? IndexName(entries_.size()) : current_.name;
  if (!ApplyLocalZip64(name + local_.nameSize, &local_)) {
    Fail(failure_name, ItemError::kDamagedEntry, "a zip64 size without its value");
    return false;
  }
  const unsigned char* extra = name + local_.nameSize;
  ReadExtendedTimestamp(std::vector<unsigned char>(extra, extra + local_.extraSize), &current_.applied);
  current_.applied.dosDateTime = local_.dosDateTime;
  // The directory's copy of the field usually holds the modification time
  // alone; a file gets the others only from there.
  current_.applied.hasAccessed = current_.applied.hasCreated = false;
  Consume(static_cast<std::size_t>(local_.HeaderSize()));

  if (local_.flags & kFlagEncrypted) {
    Fail(failure_name, ItemError::kEncrypted, "an encrypted item");
    return false;
  }
  if (!ItemDecoder::Supports(local_.method)) {
    Fail(failure_name, ItemError::kUnsupportedMethod, "an unsupported method");
    return false;
  }
  // With a descriptor the header's sizes are zero or the real ones.
  sizesKnown_ = !local_.HasDescriptor() || local_.compressedSize != 0 || local_.size != 0;
  if (local_.method == kMethodStored && !sizesKnown_) {
    FallBack("a stored item whose size only its descriptor gives");
    return false;
  }
  // Zstandard frames may follow one another: where they end cannot be told
  // from the data alone.
  if (local_.method == kMethodZstd && !sizesKnown_) {
    FallBack("a Zstandard item whose size only its descriptor gives");
    return false;
  }
  if (local_.method == kMethodStored && local_.compressedSize != local_.size) {
    Fail(failure_name, ItemError::kSizeMismatch, "stored sizes disagree");
    return false;
  }
  if (sizesKnown_ && local_.size > options_.maxTotalBytes - std::min(options_.maxTotalBytes, totalWritten_)) {
    Fail(failure_name, ItemError::kWriteFailed, "no room for the items", true);
    return false;
  }

  const bool folder = IsFolderItemName(current_.name, kPathSeparatorChar);
  current_.kind = current_.name.empty() ? Kind::kSkipped : folder ? Kind::kFolder : Kind::kFile;
  if (current_.kind != Kind::kSkipped && !PrepareTarget(current_.name, folder)) return false;

  inLeft_ = local_.compressedSize;
  inRead_ = 0;
  phase_ = Phase::kData;
  if (workers_ && current_.kind == Kind::kFile && sizesKnown_ && !local_.HasDescriptor() &&
      workers_->HasRoom(local_.compressedSize,
                        local_.method == kMethodZstd ? 0 : ItemDecoder::WindowBytes(local_.method, local_.size))) {
    // A worker decodes it once its data is here; this thread reads on.
    // (A Zstandard item's window is known from its frames once they are
    // collected: HandOver.)
    job_ = ItemJob();
    job_.index = entries_.size();
    job_.offset = current_.offset;
    job_.name = current_.name;
    job_.path = outPath_;
    job_.out = std::move(out_);
    job_.data.reserve(static_cast<std::size_t>(local_.compressedSize));
    job_.method = local_.method;
    job_.size = local_.size;
    job_.crc = local_.crc;
    job_.applied = current_.applied;
    phase_ = Phase::kCollect;
    return true;
  }
  if (ItemStatus status = decoder_.Begin(local_.method, sizesKnown_ ? local_.size : UINT64_MAX); !status.ok()) {
    Fail(failure_name, status.error, status.why);
    return false;
  }
  return true;
}

// Makes the folders of `name` and, for a file, opens it; false (and an
// outcome) when the staging folder cannot take the item as it comes.
bool ZipStream::PrepareTarget(const std::wstring& name, bool folder) {
  // A worker may still be writing an earlier item of the same name.
  if (!folder && workers_ && files_.count(name)) workers_->Wait();
  if (PassesThroughLink(staging_, name, folder)) {
    Fail(name, ItemError::kThroughLink, "a path through a link");
    return false;
  }
  const std::wstring target = staging_ + name;
  if (!folder && IsDirectory(target)) {
    Fail(name, ItemError::kFolderInTheWay, "a folder in the way");
    return false;
  }
  // Every missing folder on the way, recorded so they can go again.
  const std::size_t stop = folder ? name.size() : name.rfind(kPathSeparatorChar);
  if (stop != std::wstring::npos) {
    for (std::size_t at = name.find(kPathSeparatorChar); at != std::wstring::npos && at < stop + 1;
         at = name.find(kPathSeparatorChar, at + 1)) {
      const std::wstring part = name.substr(0, at + 1);
      if (IsDirectory(staging_ + part)) continue;
      if (!CreateItemFolder(staging_ + part)) {
        // A file of an earlier item in the way: ExtractPackage moves it aside.
        FallBack("a folder that cannot be made as it comes");
        return false;
      }
      folders_.push_back(part);
    }
  }
  if (folder) return true;
  out_ = CreateItemFile(target);
  if (!out_) {
    FallBack("a file that cannot be made as it comes");
    return false;
  }
  outPath_ = target;
  // Recorded now, so a file cut short by an outcome goes as well.
  files_.emplace(name, static_cast<std::size_t>(-1));
  return true;
}

// The decoder's sink: one piece of the item being read, within its bound.
ItemStatus ZipStream::Write(const unsigned char* data, std::size_t size) {
  if (size > options_.maxTotalBytes - std::min(options_.maxTotalBytes, totalWritten_)) {
    roomHit_ = true;
    return {ItemError::kWriteFailed, "no room for the items"};
  }
  if (out_ && std::fwrite(data, 1, size, out_.get()) != size) return {WriteError(), "a write failed"};
  // Output that is only checked counts as well: a descriptor item declares
  // no size, and the room is what bounds the work it can cause.
  totalWritten_ += size;
  return {};
}

bool ZipStream::CopyData(ByteSource& source) {
  const std::wstring failure_name = current_.name.empty() ? IndexName(entries_.size()) : current_.name;
  if (sizesKnown_ && inLeft_ == 0) {
    if (phase_ == Phase::kCollect) return HandOver();
    if (phase_ == Phase::kData) {
      if (ItemStatus status = decoder_.End(); !status.ok()) {
        Fail(failure_name, status.error, status.why);
        return false;
      }
    }
    phase_ = Phase::kEnd;
    return true;
  }
  if (!Ensure(source, 1)) return false;
  std::size_t take = tail_ - head_;
  if (sizesKnown_) take = static_cast<std::size_t>(std::min<std::uint64_t>(take, inLeft_));
  const unsigned char* in = buffer_.data() + head_;
  std::size_t used = take;
  if (phase_ == Phase::kCollect) {
    job_.data.insert(job_.data.end(), in, in + take);
  } else if (phase_ == Phase::kSlack) {
    // Bytes after the end of a deflate stream that the sizes still count
    // as the item's (ZipReader reads over them as well).
  } else {
    roomHit_ = false;
    if (ItemStatus status = decoder_.Take(in, take, sink_, &used); !status.ok()) {
      Fail(failure_name, status.error, status.why, roomHit_);
      return false;
    }
    if (decoder_.Ended()) phase_ = sizesKnown_ ? Phase::kSlack : Phase::kEnd;
  }
  Consume(used);
  inRead_ += used;
  if (sizesKnown_) inLeft_ -= used;
  return true;
}

// The item's data is all collected: a worker takes it from here. What the
// stream records of it is what the local header declares, which is what
// the worker checks the data against.
bool ZipStream::HandOver() {
  if (job_.method == kMethodZstd &&
      ItemDecoder::ZstdWindowBytes(job_.data.data(), job_.data.size(), local_.size) >
          ZipStreamWorkers::kMaxWindowBytes) {
    // Too large a window for a worker: decoded here, from the collected
    // data, as it would have been from the package.
    std::vector<unsigned char> data = std::move(job_.data);
    out_ = std::move(job_.out);
    job_ = ItemJob();
    const std::wstring failure_name = current_.name.empty() ? IndexName(entries_.size()) : current_.name;
    ItemStatus status = decoder_.Begin(local_.method, local_.size);
    std::size_t used = 0;
    roomHit_ = false;
    if (status.ok()) status = decoder_.Take(data.data(), data.size(), sink_, &used);
    if (status.ok()) status = decoder_.End();
    if (!status.ok()) {
      Fail(failure_name, status.error, status.why, roomHit_);
      return false;
    }
    phase_ = Phase::kEnd;
    return true;
  }
  totalWritten_ += local_.size;
  current_.crc = local_.crc;
  current_.compressedSize = local_.compressedSize;
  current_.size = local_.size;
  files_[current_.name] = entries_.size();
  entries_.push_back(std::move(current_));
  workers_->Submit(std::move(job_));
  job_ = ItemJob();
  phase_ = Phase::kHeader;
  return true;
}

bool ZipStream::EndItem(ByteSource& source) {
  const std::wstring failure_name = current_.name.empty() ? IndexName(entries_.size()) : current_.name;
  const std::uint32_t crc = decoder_.crc();
  const std::uint64_t written = decoder_.written();
  std::uint64_t compressed = sizesKnown_ ? local_.compressedSize : inRead_;
  if (local_.HasDescriptor()) {
    // The directory and its end come after any descriptor, so the longest
    // form is always there in a complete file.
    if (!Ensure(source, kMaxDescriptorSize) && !finishing_) return false;
    const bool zip64 = local_.zip64 || written >= kZip64Marker || compressed >= kZip64Marker;
    Descriptor descriptor =
        MatchDescriptor(buffer_.data() + head_, tail_ - head_, zip64, compressed, written);
    if (descriptor.length == 0) {
      Fail(failure_name, ItemError::kSizeMismatch, "the descriptor's sizes disagree with the data");
      return false;
    }
    if (descriptor.crc != crc || (local_.crc != 0 && local_.crc != crc)) {
      Fail(failure_name, ItemError::kChecksumFailed, "the descriptor's CRC disagrees with the data");
      return false;
    }
    if (sizesKnown_ && local_.size != written) {
      Fail(failure_name, ItemError::kSizeMismatch, "fewer bytes than declared");
      return false;
    }
    Consume(descriptor.length);
  } else {
    if (ItemStatus status = decoder_.Check(local_.size, local_.crc); !status.ok()) {
      Fail(failure_name, status.error, status.why);
      return false;
    }
  }
  if (out_) {
    // Finished at once with what the local header says (its times); the
    // directory's check later finishes again only a file it says more of.
    if (!FinishItemFile(std::move(out_), outPath_, current_.applied)) {
      Fail(failure_name, WriteError(), "a write failed");
      return false;
    }
  }
  current_.crc = crc;
  current_.compressedSize = compressed;
  current_.size = written;
  if (current_.kind == Kind::kFile) files_[current_.name] = entries_.size();
  entries_.push_back(std::move(current_));
  phase_ = Phase::kHeader;
  return true;
}

ZipStreamResult ZipStream::Finish(ByteSource& source, const std::wstring& packagePath,
                                  std::int64_t length, const CancelFlag* cancel) {
  finishing_ = true;
  if (cancel && cancel->IsCancelled() &&
      (state_ == ZipStreamState::kStreaming || state_ == ZipStreamState::kItemsDone)) {
    detail_ = "cancelled";
    state_ = ZipStreamState::kCancelled;
    RemoveOutput();
  }
  Pump(source, length, cancel);
  ZipStreamResult result;
  result.archiveOpened = !notArchive_;
  if (state_ == ZipStreamState::kItemsDone || state_ == ZipStreamState::kStreaming) {
    CheckDirectory(packagePath, &result);
  }
  if (state_ == ZipStreamState::kExtracted && sha512_) {
    // The rest of the file (the directory) into the digest, in order.
    std::int64_t at = bufferStart_ + static_cast<std::int64_t>(tail_);
    while (at < length) {
      const std::int64_t got = source.ReadAt(
          at, buffer_.data(), static_cast<std::size_t>(std::min<std::int64_t>(buffer_.size(), length - at)));
      if (got <= 0) break;
      sha512_->Add(buffer_.data(), static_cast<std::size_t>(got));
      at += got;
    }
    if (at == length) result.sha512 = sha512_->Finish();
    if (result.sha512.empty()) {
      Fail(IndexName(0), ItemError::kReadFailed, "the package could not be read again");
    }
  }
  result.state = state_;
  result.detail = detail_;
  result.failures = failures_;
  result.cancelled = state_ == ZipStreamState::kCancelled;
  if ((state_ == ZipStreamState::kFailed || state_ == ZipStreamState::kCancelled) && result.itemCount == 0) {
    // A stream that stopped early never read the directory; the room a
    // disk-full failure names is the complete package's.
    if (std::unique_ptr<ZipReader> reader = ZipReader::Open(packagePath)) {
      result.itemCount = reader->ItemCount();
      result.uncompressedBytes = reader->DeclaredTotal();
    }
  }
  if (roomExceeded_) {
    result.noRoom = true;
    result.roomNeeded = RoomNeeded(result.uncompressedBytes, result.itemCount);
    QueryFreeSpace(staging_, &result.roomAvailable);
  }
  if (state_ == ZipStreamState::kExtracted) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const Entry& e = entries_[i];
      if (e.kind != Kind::kFile) continue;
      auto it = files_.find(e.name);
      if (it != files_.end() && it->second == i) {
        result.written.files.push_back({RecordPath(e.name), e.size, e.crc});
      }
    }
    for (const std::wstring& folder : folders_) result.written.folders.push_back(RecordPath(folder));
  }
  return result;
}

void ZipStream::CheckDirectory(const std::wstring& packagePath, ZipStreamResult* result) {
  std::unique_ptr<ZipReader> reader = ZipReader::Open(packagePath);
  if (!reader) {
    result->archiveOpened = false;
    Fail(IndexName(0), ItemError::kDamagedEntry, "the complete file is not an archive");
    return;
  }
  result->itemCount = reader->ItemCount();
  result->uncompressedBytes = reader->DeclaredTotal();
  if (state_ == ZipStreamState::kStreaming) {
    // The file ended inside what the stream took for an item.
    FallBack("the items end elsewhere than the stream found");
    return;
  }
  const std::int64_t count = reader->ItemCount();
  for (std::int64_t i = 0; i < count; ++i) {
    if (reader->EntryAt(i).overlaps) {
      ZipItem item;
      reader->ReadItem(i, &item);
      Fail(item.name.empty() ? IndexName(static_cast<std::size_t>(i)) : item.name, ItemError::kOverlapping,
           "items share bytes");
      return;
    }
  }
  for (std::int64_t i = 1; i < count; ++i) {
    if (reader->EntryAt(i).localOffset <= reader->EntryAt(i - 1).localOffset) {
      // Readers that follow the directory write duplicate names in its
      // order, which is not the order they came in.
      FallBack("the directory lists the items in another order");
      return;
    }
  }
  // Every item the stream wrote must be the one the directory describes,
  // and nothing may lie between the last item and the directory.
  const std::size_t streamed = entries_.size();
  const std::size_t listed = static_cast<std::size_t>(count);
  const unsigned kCompared = kFlagEncrypted | kFlagDescriptor;
  for (std::size_t i = 0; i < std::max(streamed, listed); ++i) {
    const std::wstring name = i < streamed && !entries_[i].name.empty() ? entries_[i].name : IndexName(i);
    if (i >= streamed || i >= listed) {
      Fail(name, ItemError::kDamagedEntry, "the directory lists another number of items");
      return;
    }
    const Entry& e = entries_[i];
    const ZipReader::Entry& c = reader->EntryAt(static_cast<std::int64_t>(i));
    if (c.localOffset != e.offset || c.rawName != e.rawName || c.method != e.method ||
        (c.flags & kCompared) != (e.flags & kCompared) || c.crc != e.crc ||
        c.compressedSize != e.compressedSize || c.size != e.size) {
      Fail(name, ItemError::kDamagedEntry, "the directory describes an item otherwise");
      return;
    }
  }
  if (reader->DirectoryOffset() != static_cast<std::uint64_t>(itemsEnd_)) {
    Fail(IndexName(listed), ItemError::kDamagedEntry, "bytes between the items and the directory");
    return;
  }
  // Permissions and attributes are only in the directory (the local
  // header has none), and its times may differ from the local header's:
  // a file whose finish they change is finished again. Spread over as many
  // threads as the workers (the package's last bytes are in by now, so
  // this is all that is left), each file on one of them.
  const std::vector<std::pair<std::wstring, std::size_t>> files(files_.begin(), files_.end());
  std::vector<char> finished(files.size(), 1);
  auto refinish = [&](std::size_t first, std::size_t step) {
    for (std::size_t k = first; k < files.size(); k += step) {
      ZipItem item;
      reader->ReadItem(static_cast<std::int64_t>(files[k].second), &item);
      const ItemMetadata& applied = entries_[files[k].second].applied;
      if (!ItemFinishDiffers(applied, item.metadata)) continue;
      finished[k] = RefinishItemFile(staging_ + files[k].first, applied, item.metadata) ? 1 : 0;
    }
  };
  const std::size_t helpers =
      workers_ ? std::min<std::size_t>(static_cast<std::size_t>(ZipStreamWorkers::CountFor(options_.workers)),
                                       files.size() / kFilesPerHelper)
               : 0;
  {
    std::vector<std::thread> threads;
    for (std::size_t h = 1; h <= helpers; ++h) threads.emplace_back(refinish, h, helpers + 1);
    refinish(0, helpers + 1);
    for (std::thread& thread : threads) thread.join();
  }
  // The first in name order, as one thread going through them would find.
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (!finished[k]) {
      Fail(files[k].first, ItemError::kWriteFailed, "a file could not be finished");
      return;
    }
  }
  state_ = ZipStreamState::kExtracted;
}

const char* ZipStreamStateName(ZipStreamState state) {
  switch (state) {
    case ZipStreamState::kStreaming: return "streaming";
    case ZipStreamState::kItemsDone: return "items done";
    case ZipStreamState::kExtracted: return "extracted";
    case ZipStreamState::kFallBack: return "fall back";
    case ZipStreamState::kFailed: return "failed";
    case ZipStreamState::kCancelled: return "cancelled";
  }
  return "unknown";
}
