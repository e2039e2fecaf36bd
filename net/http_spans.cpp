// HttpClient::DownloadSpans: chosen byte ranges of a body, each checked to
// be exactly the range asked for before a byte of it is kept.
#include <algorithm>
#include <chrono>
#include <memory>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "net/download_transfer.h"
#include "net/http_client.h"
#include "net/transfer_watch.h"
#include "sys/cancel_flag.h"
#include "sys/files.h"
#include "sys/folder_tree.h"
#include "sys/text.h"

namespace {

using Clock = TransferWatch::Clock;

// How often a request that broke without bringing a byte is followed by
// one for the rest of its range.
constexpr int kSpanRetries = 3;

struct SpanRun;

// One connection's request for the rest of one range.
struct SpanRequest {
  explicit SpanRequest(TransferWatch w) : watch(std::move(w)) {}
  ScopedCurl handle;
  SpanRun* run = nullptr;
  std::size_t span = 0;       // index into the spans
  std::int64_t first = 0;     // of this request
  std::int64_t last = 0;
  std::int64_t at = 0;        // where its bytes go in the target
  std::int64_t written = 0;   // by this request
  int retries = 0;            // in a row without a byte
  bool checked = false;
  bool mismatch = false;
  AnswerHeaders answer;
  std::string range;
  TransferWatch watch;
};

// What all requests of one DownloadSpans share.
struct SpanRun {
  std::FILE* file = nullptr;
  std::int64_t total = 0;  // the body's
  std::int64_t sum = 0;    // of all spans
  std::int64_t done = 0;   // bytes written by all requests
  bool writeFailed = false;
  bool cancelled = false;
  const CancelFlag* cancel = nullptr;
  const DownloadProgress* progress = nullptr;
};

size_t SpanBody(char* data, size_t size, size_t count, void* instance) {
  auto* r = static_cast<SpanRequest*>(instance);
  const std::size_t n = size * count;
  if (!r->checked) {
    long code = 0;
    curl_easy_getinfo(r->handle.get(), CURLINFO_RESPONSE_CODE, &code);
    r->checked = true;
    if (code != 206 || r->answer.rangeStart != r->first || r->answer.rangeLast != r->last ||
        r->answer.rangeTotal != r->run->total) {
      r->mismatch = true;
      return 0;
    }
  }
  if (r->written + static_cast<std::int64_t>(n) > r->last - r->first + 1) {
    r->mismatch = true;
    return 0;
  }
  // The requests share the file: each writes at its own place.
  if (!SeekFile(r->run->file, r->at + r->written) || std::fwrite(data, 1, n, r->run->file) != n) {
    r->run->writeFailed = true;
    return 0;
  }
  r->written += static_cast<std::int64_t>(n);
  r->run->done += static_cast<std::int64_t>(n);
  return n;
}

int SpanProgress(void* data, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
  auto* r = static_cast<SpanRequest*>(data);
  return KeepRequestGoing(r->watch, r->run->cancel, r->run->cancelled, received) ? 0 : 1;
}

void Aim(SpanRequest& r, std::size_t span, std::int64_t first, std::int64_t last, std::int64_t at) {
  r.span = span;
  r.first = first;
  r.last = last;
  r.at = at;
  r.written = 0;
  r.checked = false;
  r.mismatch = false;
  r.answer = AnswerHeaders();
  r.range = std::to_string(first) + "-" + std::to_string(last);
  curl_easy_setopt(r.handle.get(), CURLOPT_RANGE, r.range.c_str());
}

}  // namespace

DownloadStatus HttpClient::DownloadSpans(
    const char* url, const std::string& resolver,
    const std::vector<std::pair<std::int64_t, std::int64_t>>& spans, std::int64_t total,
    const std::wstring& target, const DownloadProgress& progress, std::string* why) {
  ScopedFile file;
  std::vector<std::unique_ptr<SpanRequest>> requests;
  ScopedMulti multi;
  auto fail = [&](DownloadStatus status, const std::string& text) {
    if (why) *why = text;
    if (multi) {
      for (auto& r : requests) curl_multi_remove_handle(multi.get(), r->handle.get());
    }
    file.reset();
    RemoveFile(target);
    return status;
  };
  if (!url || !*url) return fail(DownloadStatus::kNetworkError, "no URL");
  CreateFoldersForFile(target);
  file = OpenFile(target, "wb");
  if (!file) return fail(DownloadStatus::kWriteError, "target not writable");
  ScopedCurl pattern(curl_easy_init());
  multi.reset(curl_multi_init());
  if (!pattern || !multi) return fail(DownloadStatus::kNetworkError, "no transfer handle");
  CURL* h = pattern.get();
  ScopedSlist pins = PrepareDownload(h, url, resolver, 0);
  curl_multi_setopt(multi.get(), CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_NOTHING));

  SpanRun run;
  run.file = file.get();
  run.total = total;
  run.cancel = cancel_;
  run.progress = &progress;
  // Where each span's bytes go in the target: one after the other.
  std::vector<std::int64_t> at(spans.size() + 1, 0);
  for (std::size_t i = 0; i < spans.size(); ++i) at[i + 1] = at[i] + spans[i].second;
  run.sum = at.back();

  // The spans in file order, each taken by the next free connection; a
  // connection keeps its handle, so its later requests reuse it.
  std::size_t next = 0;
  const std::size_t connections = std::min<std::size_t>(
      spans.size(), static_cast<std::size_t>(std::max(settings_.rangeConnections, 1)));
  int made = 0;
  auto start = [&](SpanRequest& r) {
    r.watch = TransferWatch(std::chrono::seconds(settings_.downloadStallTimeout),
                            settings_.downloadMinSpeed, Clock::now());
    ++made;
    return curl_multi_add_handle(multi.get(), r.handle.get()) == CURLM_OK;
  };
  for (std::size_t i = 0; i < connections; ++i) {
    auto r = std::make_unique<SpanRequest>(
        TransferWatch(std::chrono::seconds(settings_.downloadStallTimeout), settings_.downloadMinSpeed,
                      Clock::now()));
    r->handle.reset(curl_easy_duphandle(h));
    if (!r->handle) return fail(DownloadStatus::kNetworkError, "no transfer handle");
    r->run = &run;
    SetRequestCallbacks(r->handle.get(), r.get(), &SpanBody, &TakeAnswerHeader<SpanRequest>,
                        &SpanProgress);
    Aim(*r, next, spans[next].first, spans[next].first + spans[next].second - 1, at[next]);
    ++next;
    if (!start(*r)) return fail(DownloadStatus::kNetworkError, "no transfer handle");
    requests.push_back(std::move(r));
  }

  std::size_t finished = 0;
  ReportPacer told(std::chrono::milliseconds(100));
  while (finished < spans.size()) {
    int running = 0;
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      return fail(DownloadStatus::kNetworkError, "transfer failed");
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      SpanRequest* r = nullptr;
      for (auto& candidate : requests) {
        if (candidate->handle.get() == message->easy_handle) r = candidate.get();
      }
      if (!r) continue;
      const CURLcode result = message->data.result;
      curl_multi_remove_handle(multi.get(), r->handle.get());
      lastProxy_.refusedCredentials = ProxyRefusedCredentials(r->handle.get(), result);
      if (run.cancelled) return fail(DownloadStatus::kCancelled, "cancelled");
      if (run.writeFailed) return fail(DownloadStatus::kWriteError, "target not writable");
      long status = 0;
      curl_easy_getinfo(r->handle.get(), CURLINFO_RESPONSE_CODE, &status);
      const std::int64_t wanted = r->last - r->first + 1;
      if (r->mismatch || (result == CURLE_OK && r->written != wanted)) {
        return fail(DownloadStatus::kNetworkError,
                    FormatText("asked for bytes %s, the answer was HTTP %ld%s", r->range.c_str(), status,
                               r->answer.rangeStart >= 0
                                   ? FormatText(" for bytes %lld-%lld/%lld",
                                                static_cast<long long>(r->answer.rangeStart),
                                                static_cast<long long>(r->answer.rangeLast),
                                                static_cast<long long>(r->answer.rangeTotal))
                                         .c_str()
                                   : ""));
      }
      if (result != CURLE_OK) {
        // Broken or stalled: once more for the rest, unless it keeps
        // bringing nothing or the server said no.
        r->retries = r->written > 0 ? 0 : r->retries + 1;
        if (status >= 400 || r->retries > kSpanRetries) {
          return fail(DownloadStatus::kNetworkError,
                      FormatText("bytes %s: %s, HTTP %ld", r->range.c_str(), curl_easy_strerror(result), status));
        }
        const int retries = r->retries;
        Aim(*r, r->span, r->first + r->written, r->last, r->at + r->written);
        r->retries = retries;
      } else {
        ++finished;
        if (next >= spans.size()) continue;
        Aim(*r, next, spans[next].first, spans[next].first + spans[next].second - 1, at[next]);
        r->retries = 0;
        ++next;
      }
      if (!start(*r)) return fail(DownloadStatus::kNetworkError, "no transfer handle");
    }
    if (run.cancel && run.cancel->IsCancelled()) return fail(DownloadStatus::kCancelled, "cancelled");
    if (progress && told.Due(Clock::now())) {
      if (!progress(run.sum, run.done, 0)) return fail(DownloadStatus::kCancelled, "cancelled");
    }
    if (finished < spans.size()) curl_multi_poll(multi.get(), nullptr, 0, 250, nullptr);
  }
  if (progress) progress(run.sum, run.done, 0);
  requests.clear();
  if (std::fclose(file.release()) != 0) return fail(DownloadStatus::kWriteError, "target not writable");
  if (settings_.trace) {
    settings_.trace->Write(FormatText("download %s in %d ranges, %d requests over %d connections, %lld bytes",
                                      url, static_cast<int>(spans.size()), made,
                                      static_cast<int>(connections), static_cast<long long>(run.sum)));
  }
  return DownloadStatus::kComplete;
}
