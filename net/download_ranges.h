// A download whose body comes in pieces over several connections at once:
// the first request (asking for the whole rest) runs in a multi handle, and
// when its answer is a 206 for a body longer than `firstBytes` that names a
// validator (ETag or Last-Modified: only then can each piece's If-Range
// keep to the first answer's version) and its pace would leave the rest
// for a while (or always, with splitSeconds 0), the body beyond the first
// request's own part is planned into pieces (PlanPieces) fetched in file
// order by requests made like the first one, up to `connections` at once.
// The first request goes on up to the first piece and is closed there. On
// a fast link it simply brings the whole body. Inside net/ only
// (HttpClient::DownloadResumable).
//
// Thread: everything runs on the calling thread; the requests' callbacks
// are called from inside PerformInRanges.
#pragma once

#include <cstdint>

#include "net/curl_handles.h"
#include "net/download_transfer.h"

struct RangeLimits {
  int connections = 4;          // requests at once, the first one included
  // A body longer than this may be split; the first request's own part is
  // at least this long.
  std::int64_t firstBytes = 1;
  std::int64_t pieceBytes = 1;  // the size of the pieces after the first
  // More than one connection only when the rest would take longer than
  // this at the first request's pace (0: always).
  double splitSeconds = 0;
  long stallSeconds = 60;       // each request's stall rule (TransferWatch)
  double minSpeed = 1024;
};

// How the pieces went, for the download's end and its log line.
struct RangeOutcome {
  int requests = 0;  // requests made for pieces after the first one
  int resumed = 0;   // of them, requests that went on with a broken piece
  // An answer was not exactly the piece asked for (a 200, another range,
  // another length or validator, a 416): the pieces ended at once.
  bool fault = false;
  // A piece's requests brought nothing several times in a row.
  bool gaveUp = false;
};

// Runs `t`'s first request (t.handle, set up with an open-ended range and
// not started) in a multi handle until it ends, splitting the body into
// t.pieces as described above (through t.beforeWrite, cleared again on
// return); a first request that breaks before the split leaves the rest to
// pieces too. Each further request is a duplicate of `pattern` (the first
// request's setup without its range and callbacks). With pieces, it
// returns once every piece is complete, or at the first fault, write
// failure, cancellation, or piece given up; a broken or stalled request
// (each has its own TransferWatch) is followed by one for the rest of its
// piece. Returns the first request's result (CURLE_OK when it was closed at
// its own part's end, CURLE_ABORTED_BY_CALLBACK when it was still
// running); the caller owns every handle it passed, and none of them is in
// a multi handle afterwards.
CURLcode PerformInRanges(DownloadTransfer& t, CURL* pattern, const RangeLimits& limits,
                         RangeOutcome& outcome);
