#include "install/archive/zip_stream_workers.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

#include "install/files/file_steps.h"  // LastErrorIsDiskFull

namespace {

constexpr std::size_t kOutBufferSize = 32 * 1024;
// A bound for every single wait; the waits loop on their predicates.
constexpr std::chrono::milliseconds kWaitSlice{200};

}  // namespace

ZipStreamWorkers::ZipStreamWorkers(int count, std::function<void()> moved) : moved_(std::move(moved)) {
  for (int i = 0; i < std::max(count, 1); ++i) {
    threads_.emplace_back([this] { Run(); });
  }
}

ZipStreamWorkers::~ZipStreamWorkers() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    end_ = true;
    stopFrom_ = 0;
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

int ZipStreamWorkers::CountFor(int requested) {
  if (requested > 0) return requested;
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware == 0 ? 2 : static_cast<int>(std::min(hardware, 4u));
}

std::size_t ZipStreamWorkers::Decoders() const {
  std::lock_guard<std::mutex> hold(lock_);
  return madeDecoders_;
}

bool ZipStreamWorkers::HasRoom(std::uint64_t compressedBytes, std::uint64_t windowBytes) const {
  if (compressedBytes > kMaxItemBytes || windowBytes > kMaxWindowBytes) return false;
  std::lock_guard<std::mutex> hold(lock_);
  return pending_.size() < kMaxJobs && bytes_ + compressedBytes <= kMaxBytes;
}

void ZipStreamWorkers::Submit(ItemJob job) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    pending_.emplace(job.index, job.offset);
    bytes_ += job.data.size();
    queue_.push_back(std::move(job));
  }
  work_.notify_one();
}

std::uint64_t ZipStreamWorkers::DoneUpTo(std::uint64_t otherwise) const {
  std::lock_guard<std::mutex> hold(lock_);
  return pending_.empty() ? otherwise : std::min(otherwise, pending_.begin()->second);
}

bool ZipStreamWorkers::Idle() const {
  std::lock_guard<std::mutex> hold(lock_);
  return pending_.empty();
}

std::optional<ItemJobFailure> ZipStreamWorkers::EarliestFailure() const {
  std::lock_guard<std::mutex> hold(lock_);
  if (failures_.empty()) return std::nullopt;
  return *std::min_element(failures_.begin(), failures_.end(),
                           [](const ItemJobFailure& a, const ItemJobFailure& b) { return a.index < b.index; });
}

void ZipStreamWorkers::StopFromAndWait(std::size_t index) {
  std::unique_lock<std::mutex> hold(lock_);
  stopFrom_ = std::min(stopFrom_, index);
  // Queued jobs that are dropped go at once; their files close here.
  std::deque<ItemJob> dropped;
  for (auto it = queue_.begin(); it != queue_.end();) {
    if (it->index >= stopFrom_) {
      pending_.erase(it->index);
      bytes_ -= it->data.size();
      dropped.push_back(std::move(*it));
      it = queue_.erase(it);
    } else {
      ++it;
    }
  }
  while (!pending_.empty()) idle_.wait_for(hold, kWaitSlice, [this] { return pending_.empty(); });
}

void ZipStreamWorkers::Clear() {
  std::lock_guard<std::mutex> hold(lock_);
  failures_.clear();
  stopFrom_ = SIZE_MAX;
}

bool ZipStreamWorkers::Dropped(std::size_t index) const {
  std::lock_guard<std::mutex> hold(lock_);
  return index >= stopFrom_;
}

void ZipStreamWorkers::Run() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    work_.wait_for(hold, kWaitSlice, [this] { return end_ || !queue_.empty(); });
    if (end_) return;
    if (queue_.empty()) continue;
    ItemJob job = std::move(queue_.front());
    queue_.pop_front();
    std::unique_ptr<ItemDecoder> decoder;
    if (!decoders_.empty()) {
      decoder = std::move(decoders_.back());
      decoders_.pop_back();
    } else {
      ++madeDecoders_;
    }
    hold.unlock();
    if (!decoder) decoder = std::make_unique<ItemDecoder>(kOutBufferSize);
    std::optional<ItemJobFailure> failure = Inflate(*decoder, job);
    job.out.reset();  // a job that stopped early closes its file before the reader removes it
    hold.lock();
    decoders_.push_back(std::move(decoder));
    if (failure && failure->index < stopFrom_) failures_.push_back(std::move(*failure));
    pending_.erase(job.index);
    bytes_ -= job.data.size();
    hold.unlock();
    idle_.notify_all();
    if (moved_) moved_();
    hold.lock();
  }
}

// The checks and the reasons are those of a ZipStream reading an item of
// known sizes front to back (the same decoder's): more output than
// declared, data that does not decode or ends early, fewer bytes than
// declared, then the CRC.
std::optional<ItemJobFailure> ZipStreamWorkers::Inflate(ItemDecoder& decoder, ItemJob& job) {
  auto failed = [&job](const ItemStatus& status) {
    return std::optional<ItemJobFailure>(ItemJobFailure{job.index, {job.name, status.error}, status.why});
  };
  bool dropped = false;
  const ItemDecoder::Sink sink = [&](const unsigned char* data, std::size_t size) {
    if (Dropped(job.index)) {
      dropped = true;
      return ItemStatus{ItemError::kWriteFailed, "dropped"};
    }
    if (std::fwrite(data, 1, size, job.out.get()) != size) {
      return ItemStatus{LastErrorIsDiskFull() ? ItemError::kDiskFull : ItemError::kWriteFailed, "a write failed"};
    }
    return ItemStatus{};
  };
  ItemStatus status = decoder.Begin(job.method, job.size);
  std::size_t used = 0;
  // Bytes after the end of a deflate stream that the sizes still count as
  // the item's are passed over, as a front-to-back reader does.
  if (status.ok()) status = decoder.Take(job.data.data(), job.data.size(), sink, &used);
  if (dropped) return std::nullopt;
  if (status.ok()) status = decoder.End();
  if (status.ok()) status = decoder.Check(job.size, job.crc);
  if (!status.ok()) return failed(status);
  if (!FinishItemFile(std::move(job.out), job.path, job.applied)) {
    return failed({LastErrorIsDiskFull() ? ItemError::kDiskFull : ItemError::kWriteFailed, "a write failed"});
  }
  return std::nullopt;
}
