// Extraction that follows the package's download: the staging folder is
// made before the first byte arrives, and every piece the transfer puts
// into the partial file is handed to a StreamingExtraction at once, so
// that little is left to extract when the last byte is in.
//
// Attempts and restarts: a transfer that resumes the partial file just
// goes on feeding the same stream; one that starts the file over from
// byte 0 restarts it, or replaces it with a fresh one when the stream had
// already given up on the earlier bytes (a page that was no archive, an
// archive it cannot follow), so every attempt of the job and every retry
// of the window gets its chance.
//
// Thread: the worker thread that runs the job; OnWritten is called by the
// fetcher from inside the transfer on that same thread. Ownership: owns the
// staging folder (removed on destruction unless taken) and the stream
// (stopped and its output removed before the folder goes).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "install/archive/streaming_extraction.h"
#include "install/transaction/staging_area.h"
#include "sys/cancel_flag.h"

class PackageStream {
 public:
  // How far the stream may fall behind the transfer before the transfer
  // is held (each time for at most kHoldLimit), so that little is left
  // for Finish when the last byte arrives. Items queued for the stream's
  // workers count as behind; the extraction, not the transfer, is what
  // bounds the whole, so holding the transfer costs nothing.
  static constexpr std::int64_t kMaxLag = 2 * StreamingExtraction::kSliceBytes;
  static constexpr std::chrono::milliseconds kHoldLimit{1000};

  // Makes the staging folder for `installDir` and starts the stream on
  // `partFile`; with `digest` the stream keeps the SHA-512 of the bytes it
  // read (for the signature). Null when no staging folder can be made now:
  // the job then extracts after the download, as it would anyway.
  static std::unique_ptr<PackageStream> Start(const std::wstring& installDir, std::wstring partFile,
                                              std::shared_ptr<const CancelFlag> cancel, bool digest);
  ~PackageStream();
  PackageStream(const PackageStream&) = delete;
  PackageStream& operator=(const PackageStream&) = delete;

  // The fetcher's DownloadWritten.
  void OnWritten(std::int64_t bytesInFile, bool startedOver);

  // The download is complete at `package` (`length` bytes): the rest is
  // extracted and the directory checked (StreamingExtraction::Finish).
  // Called once; the staging folder stays this object's.
  ZipStreamResult Finish(const std::wstring& package, std::int64_t length);

  // Bytes of the package the stream has handled so far.
  std::int64_t consumed() const { return stream_->consumed(); }

  StagingArea& staging() { return *staging_; }
  // Hands the staging folder over (after Finish); this object is spent.
  std::unique_ptr<StagingArea> TakeStaging() { return std::move(staging_); }

 private:
  PackageStream(std::unique_ptr<StagingArea> staging, std::wstring partFile,
                std::shared_ptr<const CancelFlag> cancel, ZipStreamOptions options);
  std::unique_ptr<StreamingExtraction> NewStream() const;

  std::unique_ptr<StagingArea> staging_;  // declared first: goes last
  std::wstring partFile_;
  std::shared_ptr<const CancelFlag> cancel_;
  ZipStreamOptions options_;
  std::unique_ptr<StreamingExtraction> stream_;
};
