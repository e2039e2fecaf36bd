#include "net/download_ranges.h"

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sys/cancel_flag.h"

namespace {

using Clock = TransferWatch::Clock;

// Requests in a row that may bring nothing of a piece before the download
// is given up (a server that refuses every connection, say).
constexpr int kMaxFruitless = 3;
// How often the progress handler hears of the pieces' bytes.
constexpr auto kProgressSpacing = std::chrono::milliseconds(100);
// How long the first request's pace is watched before the rest is split.
constexpr auto kPaceWindow = std::chrono::milliseconds(300);

// One request for the rest of one piece.
struct PieceRequest {
  PieceRequest(DownloadTransfer& download, std::size_t piece, TransferWatch w)
      : t(download), index(piece), watch(std::move(w)) {}
  DownloadTransfer& t;
  std::size_t index;
  ScopedCurl handle;
  ScopedSlist headers;
  std::string range;
  AnswerHeaders answer;
  TransferWatch watch;
  std::int64_t asked = 0;  // the first byte asked for
  std::int64_t got = 0;
  bool checked = false;
  bool fault = false;
};

// Exactly the rest of the piece, of the body the first answer described.
bool AnswerFits(const PieceRequest& r) {
  long code = 0;
  curl_easy_getinfo(r.handle.get(), CURLINFO_RESPONSE_CODE, &code);
  const RangePiece& p = r.t.pieces[r.index];
  const std::string validator = r.answer.Validator();
  return code == 206 && r.answer.rangeStart == r.asked && r.answer.rangeLast == p.end - 1 &&
         r.answer.rangeTotal == r.t.total && (validator.empty() || validator == r.t.validator);
}

size_t PieceBody(char* data, size_t size, size_t count, void* instance) {
  auto* r = static_cast<PieceRequest*>(instance);
  const std::size_t n = size * count;
  RangePiece& p = r->t.pieces[r->index];
  if (!r->checked) {
    r->fault = !AnswerFits(*r);
    r->checked = true;
  }
  if (r->fault || p.start + p.done + static_cast<std::int64_t>(n) > p.end) {
    r->fault = true;
    return 0;
  }
  if (!WriteAt(r->t, p.start + p.done, data, n, &p)) return 0;
  r->got += static_cast<std::int64_t>(n);
  return n;
}

int PieceProgress(void* data, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
  auto* r = static_cast<PieceRequest*>(data);
  return KeepRequestGoing(r->watch, r->t.cancel, r->t.cancelled, received) ? 0 : 1;
}

// A request for piece `p` ended having brought `fruitful` bytes or none.
void Settle(RangePiece& p, bool fruitful) {
  p.busy = false;
  p.fruitless = fruitful ? 0 : p.fruitless + 1;
}

class RangeRun {
 public:
  RangeRun(DownloadTransfer& t, CURL* pattern, const RangeLimits& limits, RangeOutcome& outcome)
      : t_(t), pattern_(pattern), limits_(limits), out_(outcome) {}

  ~RangeRun() {
    t_.beforeWrite = nullptr;
    for (auto& r : requests_) curl_multi_remove_handle(multi_.get(), r->handle.get());
    if (firstRunning_) curl_multi_remove_handle(multi_.get(), t_.handle);
  }

  CURLcode Perform() {
    multi_.reset(curl_multi_init());
    if (!multi_) return CURLE_OUT_OF_MEMORY;
    // A connection each: multiplexed pieces would share one connection,
    // and its cap.
    curl_multi_setopt(multi_.get(), CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_NOTHING));
    if (curl_multi_add_handle(multi_.get(), t_.handle) != CURLM_OK) return CURLE_FAILED_INIT;
    firstRunning_ = true;
    started_ = Clock::now();
    // The first request's own writes plan the pieces, so its part ends at
    // a byte it has not reached yet.
    t_.beforeWrite = [this] {
      if (!decided_ && CanSplit()) Decide();
    };
    for (;;) {
      int running = 0;
      if (curl_multi_perform(multi_.get(), &running) != CURLM_OK) break;
      Reap();
      // A first request that broke leaves the rest to pieces.
      if (t_.pieces.empty() && !firstRunning_ && !decided_ && CanSplit()) Decide();
      if (t_.pieces.empty()) {
        if (!firstRunning_) break;
      } else if (!Continue()) {
        break;
      }
      curl_multi_poll(multi_.get(), nullptr, 0, 250, nullptr);
    }
    return firstRunning_ ? CURLE_ABORTED_BY_CALLBACK : firstResult_;
  }

 private:
  // Takes in the requests that ended.
  void Reap() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      CURL* done = message->easy_handle;
      curl_multi_remove_handle(multi_.get(), done);
      if (done == t_.handle) {
        firstRunning_ = false;
        firstResult_ = t_.reachedCut ? CURLE_OK : message->data.result;
        if (!t_.pieces.empty()) Settle(t_.pieces.front(), t_.written > 0);
        continue;
      }
      for (auto it = requests_.begin(); it != requests_.end(); ++it) {
        PieceRequest& r = **it;
        if (r.handle.get() != done) continue;
        long code = 0;
        curl_easy_getinfo(done, CURLINFO_RESPONSE_CODE, &code);
        // A 416 for a range inside the length we know: the body is not
        // that length any more.
        if (r.fault || code == 416) out_.fault = true;
        Settle(t_.pieces[r.index], r.got > 0);
        requests_.erase(it);
        break;
      }
    }
  }

  // A 206 for the rest asked for, of a body longer than the first part,
  // with bytes still to come, that names its version: without an ETag or
  // a date no piece could be checked against it (If-Range), and a body
  // that changed meanwhile would end as two versions' bytes. Such a body
  // stays on its one connection.
  bool CanSplit() const {
    if (!t_.opened || t_.mismatch || t_.writeFailed || t_.answer.Validator().empty()) return false;
    long code = 0;
    curl_easy_getinfo(t_.handle, CURLINFO_RESPONSE_CODE, &code);
    const std::int64_t total = t_.answer.rangeTotal;
    return code == 206 && total - t_.askedFrom > limits_.firstBytes &&
           total > t_.askedFrom + t_.written;
  }

  // More connections only pay when the rest would take a while at the
  // first request's pace (a link that caps each connection); on a fast
  // link they cost handshakes and the server's effort, and the first
  // request brings the whole body.
  void Decide() {
    const Clock::time_point now = Clock::now();
    if (watchedBytes_ < 0) {
      watchedAt_ = now;
      watchedBytes_ = t_.written;
    }
    if (limits_.splitSeconds > 0 && firstRunning_ && now - watchedAt_ < kPaceWindow) return;
    decided_ = true;
    const double seconds = std::chrono::duration<double>(now - watchedAt_).count();
    const double pace = seconds > 0 ? static_cast<double>(t_.written - watchedBytes_) / seconds : 0;
    const std::int64_t at = t_.askedFrom + t_.written;
    const std::int64_t rest = t_.answer.rangeTotal - at;
    // A first request that broke within the window left no pace worth
    // judging (a few bytes in a moment): one connection goes on.
    const bool judged = now - watchedAt_ >= kPaceWindow;
    const bool worth = limits_.splitSeconds <= 0 ||
                       (judged && static_cast<double>(rest) > pace * limits_.splitSeconds);
    if (!firstRunning_) {
      // It broke: the rest from where it stopped, over one connection
      // unless the pace asks for more.
      connections_ = worth ? limits_.connections : 1;
      Split(at, worth ? limits_.pieceBytes : rest);
      return;
    }
    if (!worth) return;
    std::int64_t cut = t_.askedFrom + limits_.firstBytes;
    if (cut < at + limits_.pieceBytes) cut = at + limits_.pieceBytes;
    if (cut >= t_.answer.rangeTotal) return;
    connections_ = limits_.connections;
    Split(cut, limits_.pieceBytes);
  }

  // The pieces of the body, the first one ending at `firstEnd`.
  void Split(std::int64_t firstEnd, std::int64_t pieceBytes) {
    t_.total = t_.answer.rangeTotal;
    t_.validator = t_.answer.Validator();
    t_.pieces = PlanPieces(t_.askedFrom, firstEnd, t_.total, pieceBytes);
    RangePiece& first = t_.pieces.front();
    first.done = t_.written;
    first.busy = firstRunning_;
    if (!firstRunning_) Settle(first, t_.written > 0);
  }

  // One round with pieces: false once the download is over either way.
  bool Continue() {
    if (t_.cancel && t_.cancel->IsCancelled()) t_.cancelled = true;
    if (out_.fault || t_.cancelled || t_.writeFailed) return false;
    bool complete = true;
    for (const RangePiece& p : t_.pieces) {
      if (p.fruitless >= kMaxFruitless) {
        out_.gaveUp = true;
        return false;
      }
      complete = complete && p.complete();
    }
    TellProgress(complete);
    if (complete) return false;
    // In file order, so that every connection works close to the end of
    // the whole part: the stream that follows it is never far behind, and
    // a broken piece is taken up again first.
    int active = static_cast<int>(requests_.size()) + (firstRunning_ ? 1 : 0);
    for (std::size_t i = 0; i < t_.pieces.size() && active < connections_; ++i) {
      const RangePiece& p = t_.pieces[i];
      if (p.busy || p.complete()) continue;
      if (!Start(i)) {
        out_.gaveUp = true;
        return false;
      }
      ++active;
    }
    return !t_.cancelled;
  }

  bool Start(std::size_t index) {
    RangePiece& p = t_.pieces[index];
    auto r = std::make_unique<PieceRequest>(
        t_, index,
        TransferWatch(std::chrono::seconds(limits_.stallSeconds), limits_.minSpeed, Clock::now()));
    r->handle.reset(curl_easy_duphandle(pattern_));
    if (!r->handle) return false;
    CURL* h = r->handle.get();
    r->asked = p.start + p.done;
    r->range = std::to_string(r->asked) + "-" + std::to_string(p.end - 1);
    curl_easy_setopt(h, CURLOPT_RANGE, r->range.c_str());
    if (!t_.validator.empty()) {
      Append(r->headers, ("If-Range: " + t_.validator).c_str());
      curl_easy_setopt(h, CURLOPT_HTTPHEADER, r->headers.get());
    }
    SetRequestCallbacks(h, r.get(), &PieceBody, &TakeAnswerHeader<PieceRequest>, &PieceProgress);
    if (curl_multi_add_handle(multi_.get(), h) != CURLM_OK) return false;
    ++out_.requests;
    if (p.done > 0 || p.fruitless > 0) ++out_.resumed;
    p.busy = true;
    requests_.push_back(std::move(r));
    return true;
  }

  // The bytes of all pieces, as one download's counts.
  void TellProgress(bool complete) {
    if (!t_.progress || !*t_.progress) return;
    const Clock::time_point now = Clock::now();
    if (!told_.Due(now, complete)) return;
    std::int64_t held = t_.pieces.front().start;
    for (const RangePiece& p : t_.pieces) held += p.done;
    const double seconds = std::chrono::duration<double>(now - started_).count();
    const double speed = seconds > 0 ? static_cast<double>(held - t_.askedFrom) / seconds : 0;
    if (!(*t_.progress)(t_.total, held, speed)) t_.cancelled = true;
  }

  DownloadTransfer& t_;
  CURL* pattern_;
  const RangeLimits& limits_;
  RangeOutcome& out_;
  ScopedMulti multi_;  // declared before the requests: cleaned up after them
  std::vector<std::unique_ptr<PieceRequest>> requests_;
  bool firstRunning_ = false;
  CURLcode firstResult_ = CURLE_OK;
  Clock::time_point started_;
  ReportPacer told_{kProgressSpacing};
  int connections_ = 1;  // requests at once, as Decide chose
  bool decided_ = false;  // Decide has split the body or left it whole
  Clock::time_point watchedAt_;
  std::int64_t watchedBytes_ = -1;
};

}  // namespace

std::vector<RangePiece> PlanPieces(std::int64_t from, std::int64_t firstEnd, std::int64_t total,
                                   std::int64_t pieceBytes) {
  std::vector<RangePiece> pieces;
  RangePiece piece;
  piece.start = from;
  piece.end = firstEnd < total ? firstEnd : total;
  pieces.push_back(piece);
  if (pieceBytes < 1) pieceBytes = 1;
  while (piece.end < total) {
    piece.start = piece.end;
    const bool last = total - piece.start < pieceBytes + pieceBytes / 2;
    piece.end = last ? total : piece.start + pieceBytes;
    pieces.push_back(piece);
  }
  return pieces;
}

std::int64_t ContiguousEnd(const std::vector<RangePiece>& pieces) {
  std::int64_t end = pieces.empty() ? 0 : pieces.front().start;
  for (const RangePiece& p : pieces) {
    end = p.start + p.done;
    if (!p.complete()) break;
  }
  return end;
}

CURLcode PerformInRanges(DownloadTransfer& t, CURL* pattern, const RangeLimits& limits,
                         RangeOutcome& outcome) {
  RangeRun run(t, pattern, limits, outcome);
  return run.Perform();
}
