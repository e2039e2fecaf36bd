#include "install/archive/streaming_extraction.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "install/files/file_steps.h"

namespace {

ZipStreamOptions Waking(ZipStreamOptions options, std::function<void()> wake) {
  options.workerMoved = std::move(wake);
  return options;
}

}  // namespace

StreamingExtraction::StreamingExtraction(std::wstring partPath, std::wstring stagingDir,
                                         std::shared_ptr<const CancelFlag> cancel, ZipStreamOptions options)
    : cancel_(std::move(cancel)),
      stagingDir_(stagingDir),
      source_(std::move(partPath)),
      stream_(std::move(stagingDir), Waking(options, [this] {
                {
                  std::lock_guard<std::mutex> hold(lock_);
                  workerMoved_ = true;
                }
                wake_.notify_all();
              })) {
  thread_ = std::thread([this] { Run(); });
  flusher_ = std::thread([this] { Flush(); });
}

StreamingExtraction::~StreamingExtraction() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  StopFlushing();
}

void StreamingExtraction::Flush() {
  std::unique_lock<std::mutex> hold(lock_);
  std::int64_t flushed = 0;
  for (;;) {
    flushWake_.wait_for(hold, kFlushPeriod, [this] { return !flushing_ || flushNow_; });
    if (!flushNow_) {
      if (!flushing_) break;
      // A slow transfer brings little between two periods: the volume is
      // not asked to sync for a few bytes.
      if (consumed_ < flushed + kFlushBytes) continue;
    }
    // Finish's request is met even when it came during a flush.
    flushNow_ = false;
    flushed = consumed_;
    hold.unlock();
    FlushFolderEarly(stagingDir_);
    hold.lock();
  }
}

void StreamingExtraction::StopFlushing() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    flushing_ = false;
  }
  flushWake_.notify_all();
  if (flusher_.joinable()) flusher_.join();
}

void StreamingExtraction::Run() {
  std::unique_lock<std::mutex> hold(lock_);
  while (!stop_) {
    const bool restart = restart_;
    restart_ = false;
    workerMoved_ = false;
    const std::int64_t told = available_;
    hold.unlock();
    // The stream waits for its workers here: never while holding the lock
    // they report through.
    if (restart) stream_.Restart();
    // In slices, so that a stop or a restart never waits for a whole
    // package's worth of work.
    const std::int64_t before = stream_.consumed();
    const std::int64_t target = std::min(told, before + kSliceBytes);
    const ZipStreamState state = stream_.Pump(source_, target, cancel_.get());
    const std::int64_t done = stream_.done();
    const std::int64_t parsed = stream_.consumed();
    hold.lock();
    consumed_ = done;
    items_ = stream_.itemsWritten();
    state_ = state;
    progress_.notify_all();
    if (state != ZipStreamState::kStreaming && state != ZipStreamState::kItemsDone) break;
    // More is there already (unless the file did not give what was told).
    if (target < told && state == ZipStreamState::kStreaming && parsed > before) continue;
    wake_.wait_for(hold, kPollPeriod,
                   [&] { return stop_ || restart_ || workerMoved_ || available_ > told; });
    // Waking by the period only: look at the cancel flag again.
    if (cancel_ && cancel_->IsCancelled() && state == ZipStreamState::kItemsDone) break;
  }
  running_ = false;
  progress_.notify_all();
}

void StreamingExtraction::Advance(std::int64_t availableBytes) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (availableBytes <= available_) return;
    available_ = availableBytes;
  }
  wake_.notify_all();
}

bool StreamingExtraction::WaitWhileBehind(std::int64_t maxLag, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> hold(lock_);
  return progress_.wait_for(hold, limit, [&] {
    return !running_ || consumed_ + maxLag >= available_ ||
           (state_ != ZipStreamState::kStreaming);
  });
}

void StreamingExtraction::Restart() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    restart_ = true;
    available_ = 0;
  }
  wake_.notify_all();
}

ZipStreamState StreamingExtraction::state() const {
  std::lock_guard<std::mutex> hold(lock_);
  return state_;
}

std::int64_t StreamingExtraction::consumed() const {
  std::lock_guard<std::mutex> hold(lock_);
  return consumed_;
}

std::int64_t StreamingExtraction::itemsWritten() const {
  std::lock_guard<std::mutex> hold(lock_);
  return items_;
}

ZipStreamResult StreamingExtraction::Finish(const std::wstring& packagePath, std::int64_t length) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
    // One more flush at once, while the directory is checked: what the
    // stream wrote last is on its way to the disk before the commit's own
    // flush comes.
    flushNow_ = true;
  }
  wake_.notify_all();
  flushWake_.notify_all();
  if (thread_.joinable()) thread_.join();
  if (restart_) stream_.Restart();
  source_.SetPath(packagePath);
  ZipStreamResult result = stream_.Finish(source_, packagePath, length, cancel_.get());
  // The flushing thread ends after that flush; the destructor joins it,
  // so the caller's next steps need not wait for the disk.
  {
    std::lock_guard<std::mutex> hold(lock_);
    flushing_ = false;
  }
  flushWake_.notify_all();
  return result;
}
