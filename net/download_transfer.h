// The state one download shares among its requests, inside net/ only: the
// answer headers each request reads, the pieces a body in ranges is split
// into, and the one file every request writes into at its own offset.
//
// Thread: one download's requests all run on the thread that called
// HttpClient::DownloadResumable, so nothing here is locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "net/curl_handles.h"
#include "net/transfer_watch.h"
#include "sys/download_progress.h"
#include "sys/files.h"

class CancelFlag;

// What the headers of one answer said (a redirect's are replaced by the
// next answer's).
struct AnswerHeaders {
  std::string etag;
  std::string lastModified;
  // "Content-Range: bytes first-last/total" (-1 where absent or "*").
  std::int64_t rangeStart = -1;
  std::int64_t rangeLast = -1;
  std::int64_t rangeTotal = -1;
  std::int64_t unsatisfiedTotal = -1;  // N of a 416's "bytes */N"

  // Takes one header line as libcurl hands it over.
  void Take(const std::string& line);
  // The validator If-Range may carry: a strong ETag, else the date; empty
  // when there is neither (a weak ETag never validates a byte range).
  std::string Validator() const;
};

// A part [start, end) of the body and how much of it is in the file.
struct RangePiece {
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::int64_t done = 0;
  int fruitless = 0;  // requests in a row that brought none of its bytes
  bool busy = false;  // a request is fetching it

  bool complete() const { return start + done >= end; }
};

// The pieces of the body from `from` to `total` when the first request
// covers [from, firstEnd): that one first, then pieces of `pieceBytes` (the
// last one up to half as long again, never a sliver). In file order,
// adjoining, covering [from, total).
std::vector<RangePiece> PlanPieces(std::int64_t from, std::int64_t firstEnd, std::int64_t total,
                                   std::int64_t pieceBytes);

// Where the part of the file that is whole from the first piece's start
// ends: the pieces are in file order and adjoin.
std::int64_t ContiguousEnd(const std::vector<RangePiece>& pieces);

// One download's first request and what every request of it shares.
struct DownloadTransfer {
  explicit DownloadTransfer(TransferWatch w) : watch(std::move(w)) {}
  CURL* handle = nullptr;
  const DownloadProgress* progress = nullptr;
  const DownloadWritten* observer = nullptr;
  bool told = false;  // the observer heard of this download's first piece
  std::int64_t toldBytes = -1;
  const CancelFlag* cancel = nullptr;
  TransferWatch watch;  // the first request's
  bool cancelled = false;

  std::wstring target;
  bool askedRange = false;
  std::int64_t askedFrom = 0;   // the Range start asked for ("N-", to the end)
  std::string askedValidator;   // sent in If-Range; empty: none sent
  AnswerHeaders answer;
  // Decided on the first body byte: written at askedFrom, or from 0.
  bool opened = false;
  std::int64_t offset = 0;
  std::int64_t written = 0;  // by the first request
  ScopedFile file;
  bool writeFailed = false;
  bool mismatch = false;
  // Called before each part of the first request's body is written (the
  // target open), so that pieces can be planned at the very byte it has
  // reached; may fill `pieces`. Empty outside a download in ranges.
  std::function<void()> beforeWrite;
  // The first request reached the end of its own piece, planned while it
  // ran, and its connection was closed there.
  bool reachedCut = false;

  // Set once the body is split (download_ranges.h): the pieces in file
  // order, the first being what the first request brings itself,
  // and the body's length and validator every other answer must match.
  std::vector<RangePiece> pieces;
  std::int64_t total = -1;
  std::string validator;
};

// libcurl's header callback for a request that keeps its answer's headers
// in `answer`.
template <class Request>
size_t TakeAnswerHeader(char* data, size_t size, size_t count, void* request) {
  static_cast<Request*>(request)->answer.Take(std::string(data, size * count));
  return size * count;
}

// Hands `request` to the three callbacks of one request on `handle`.
inline void SetRequestCallbacks(CURL* handle, void* request, curl_write_callback body,
                                curl_write_callback header, curl_xferinfo_callback progress) {
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, request);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, header);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, request);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, progress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, request);
}

// What every request's progress callback decides: false (stop) once
// `cancel` is cancelled (then `cancelled` is set) or `watch` finds the
// request too slow with `received` bytes.
bool KeepRequestGoing(TransferWatch& watch, const CancelFlag* cancel, bool& cancelled,
                      curl_off_t received);

// Writes `size` bytes at `at` into the target (opened by the first
// request), counts them as done in `piece` (may be null before the body is
// split) and tells the observer when the whole part from the start grew;
// false when the write failed (then t.writeFailed).
bool WriteAt(DownloadTransfer& t, std::int64_t at, const char* data, std::size_t size,
             RangePiece* piece);
