// A ZipStream (zip_stream.h) on a thread of its own, fed by a download:
// the transfer tells how far the partial file has been written, the
// stream's thread extracts into the staging folder meanwhile, and when the
// transfer is complete Finish checks the directory and gives the result.
//
// Thread contract:
//  - Every public call comes from one thread, the one that runs the
//    download (Advance from its progress handler, say). The extraction
//    thread, the stream's workers and a flushing thread are private to
//    the object. The flushing thread hands what the stream wrote to the
//    disk (FlushFolderEarly, file_steps.h) at most every kFlushPeriod
//    and only once the stream has taken in kFlushBytes since the last
//    time, and once more when Finish starts, so that the flush before the
//    commit finds little left.
//  - Every wait in either thread is a condition-variable wait with a time
//    limit; the extraction thread looks at the cancel flag and at stop
//    requests at least every kSliceBytes of package and every kPollPeriod.
//  - The threads are always joined: the extraction thread by Finish, or
//    else by the destructor; the flushing thread, which ends after the
//    flush Finish asked for, by the destructor (so a caller that keeps the
//    object a little after Finish lets that flush run beside its own
//    work). Destroying the object before Finish abandons the stream and
//    removes what it wrote.
//
// The partial file must only grow while the stream reads it, or start over
// from byte 0; a transfer that starts over calls Restart (the stream also
// notices by itself when the bytes it read last have changed). Advance must
// count only bytes that have been handed to the file system (whose write
// has returned), never bytes still in a buffer of the writer's.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "install/archive/stream_files.h"
#include "install/archive/zip_stream.h"
#include "sys/cancel_flag.h"

class StreamingExtraction {
 public:
  static constexpr std::int64_t kSliceBytes = 1024 * 1024;
  static constexpr std::chrono::milliseconds kPollPeriod{200};
  static constexpr std::chrono::milliseconds kFlushPeriod{100};
  static constexpr std::int64_t kFlushBytes = 4 * kSliceBytes;

  // Starts the thread, reading `partPath` into `stagingDir` (which exists,
  // is empty and ends in a separator). `cancel` may be null.
  StreamingExtraction(std::wstring partPath, std::wstring stagingDir,
                      std::shared_ptr<const CancelFlag> cancel, ZipStreamOptions options = {});
  ~StreamingExtraction();
  StreamingExtraction(const StreamingExtraction&) = delete;
  StreamingExtraction& operator=(const StreamingExtraction&) = delete;

  // The partial file now holds `availableBytes` (a count that only grows
  // until a Restart). Never blocks.
  void Advance(std::int64_t availableBytes);

  // Holds the caller while the stream is more than `maxLag` bytes behind
  // what Advance told, at most `limit`: keeps the extraction close behind
  // a fast transfer, so little is left when its last byte arrives. True
  // when the stream is within the lag (or has stopped).
  bool WaitWhileBehind(std::int64_t maxLag, std::chrono::milliseconds limit);

  // The transfer starts the partial file over from byte 0.
  void Restart();

  // The stream's state as last published by its thread: kStreaming or
  // kItemsDone while all is well; kFailed (a damaged package: the caller
  // may stop the transfer), kFallBack or kCancelled as soon as known.
  ZipStreamState state() const;
  // Bytes of the package taken in (ZipStream::done: read, less what the
  // workers have yet to write), and items written or being written.
  std::int64_t consumed() const;
  std::int64_t itemsWritten() const;

  // The transfer is complete: the package is at `packagePath` (the
  // partial file renamed, or the same path), `length` bytes. Stops and
  // joins the thread, reads what it had not yet read, checks the
  // directory; see ZipStreamResult. Called once.
  ZipStreamResult Finish(const std::wstring& packagePath, std::int64_t length);

 private:
  void Run();
  void Flush();
  void StopFlushing();

  std::shared_ptr<const CancelFlag> cancel_;
  // Declared before the stream: its workers tell of their progress through
  // them until the stream has joined them.
  mutable std::mutex lock_;
  std::condition_variable wake_;      // for the thread: more bytes, a restart, a worker's item or a stop
  std::condition_variable progress_;  // for the caller: the thread moved on
  std::int64_t available_ = 0;
  std::int64_t consumed_ = 0;  // the stream's done()
  std::int64_t items_ = 0;
  ZipStreamState state_ = ZipStreamState::kStreaming;
  bool restart_ = false;
  bool stop_ = false;
  bool running_ = true;
  bool workerMoved_ = false;
  bool flushing_ = true;
  bool flushNow_ = false;  // Finish asked for one more flush at once
  std::condition_variable flushWake_;  // for the flushing thread: the end
  std::wstring stagingDir_;
  PathByteSource source_;
  ZipStream stream_;
  std::thread thread_;
  std::thread flusher_;
};
