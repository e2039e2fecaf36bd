// HttpClient::DownloadSpans: chosen byte ranges of a body, each checked to
// be exactly the range asked for before a byte of it is kept.
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "net/download_transfer.h"
#include "net/http_client.h"
#include "net/resolver_pin.h"
#include "net/transfer_trace.h"
#include "net/transfer_watch.h"
#include "sys/cancel_flag.h"
#include "sys/files.h"
#include "sys/folder_tree.h"
#include "sys/text.h"

namespace {

using Clock = TransferWatch::Clock;

// How often a broken range request is followed by one for its rest.
constexpr int kSpanRetries = 3;

struct SpanTransfer {
  explicit SpanTransfer(TransferWatch w) : watch(std::move(w)) {}
  CURL* handle = nullptr;
  std::FILE* file = nullptr;
  AnswerHeaders answer;
  std::int64_t first = 0;  // of this request
  std::int64_t last = 0;
  std::int64_t total = 0;  // the body's
  std::int64_t written = 0;  // by this request
  bool checked = false;
  bool mismatch = false;
  bool writeFailed = false;
  bool cancelled = false;
  const CancelFlag* cancel = nullptr;
  const DownloadProgress* progress = nullptr;
  std::int64_t before = 0;  // bytes of the earlier spans and requests
  std::int64_t sum = 0;     // of all spans
  TransferWatch watch;
};

size_t SpanHeader(char* data, size_t size, size_t count, void* instance) {
  static_cast<SpanTransfer*>(instance)->answer.Take(std::string(data, size * count));
  return size * count;
}

size_t SpanBody(char* data, size_t size, size_t count, void* instance) {
  auto* t = static_cast<SpanTransfer*>(instance);
  const std::size_t n = size * count;
  if (!t->checked) {
    long code = 0;
    curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &code);
    t->checked = true;
    if (code != 206 || t->answer.rangeStart != t->first || t->answer.rangeLast != t->last ||
        t->answer.rangeTotal != t->total) {
      t->mismatch = true;
      return 0;
    }
  }
  if (t->written + static_cast<std::int64_t>(n) > t->last - t->first + 1) {
    t->mismatch = true;
    return 0;
  }
  if (std::fwrite(data, 1, n, t->file) != n) {
    t->writeFailed = true;
    return 0;
  }
  t->written += static_cast<std::int64_t>(n);
  return n;
}

int SpanProgress(void* data, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
  auto* t = static_cast<SpanTransfer*>(data);
  bool go_on = true;
  if (t->progress && *t->progress) {
    curl_off_t speed = 0;
    if (curl_easy_getinfo(t->handle, CURLINFO_SPEED_DOWNLOAD_T, &speed) != CURLE_OK) speed = 0;
    go_on = (*t->progress)(t->sum, t->before + t->written, static_cast<double>(speed));
    if (!go_on) t->cancelled = true;
  }
  if (t->cancel && t->cancel->IsCancelled()) {
    t->cancelled = true;
    go_on = false;
  }
  if (!t->watch.KeepGoing(Clock::now(), static_cast<std::int64_t>(received))) go_on = false;
  return go_on ? 0 : 1;
}

}  // namespace

DownloadStatus HttpClient::DownloadSpans(
    const char* url, const std::string& resolver,
    const std::vector<std::pair<std::int64_t, std::int64_t>>& spans, std::int64_t total,
    const std::wstring& target, const DownloadProgress& progress, std::string* why) {
  ScopedFile file;
  auto fail = [&](DownloadStatus status, const std::string& text) {
    if (why) *why = text;
    file.reset();
    RemoveFile(target);
    return status;
  };
  if (!url || !*url) return fail(DownloadStatus::kNetworkError, "no URL");
  CreateFoldersForFile(target);
  file = OpenFile(target, "wb");
  if (!file) return fail(DownloadStatus::kWriteError, "target not writable");
  ScopedCurl handle(curl_easy_init());
  if (!handle) return fail(DownloadStatus::kNetworkError, "no transfer handle");
  CURL* h = handle.get();
  lastProxy_ = RouteTransfer(h, url, !resolver.empty(), 0);
  ScopedSlist pins;
  if (!resolver.empty()) {
    pins = UseResolver(h, url, resolver, race_, settings_.resolverStaggerMs,
                       settings_.resolverTimeoutMs);
  }
  curl_easy_setopt(h, CURLOPT_URL, url);
  ApplyTlsOptions(h);
  ApplyTrace(h, settings_.trace);
  ApplyRedirectRules(h);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, settings_.downloadConnectTimeout);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &SpanBody);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &SpanHeader);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &SpanProgress);

  std::int64_t sum = 0;
  for (const auto& span : spans) sum += span.second;
  std::int64_t done = 0;
  int requests = 0;
  for (const auto& span : spans) {
    std::int64_t got = 0;
    int retries = 0;
    while (got < span.second) {
      SpanTransfer t(TransferWatch(std::chrono::seconds(settings_.downloadStallTimeout),
                                   settings_.downloadMinSpeed, Clock::now()));
      t.handle = h;
      t.file = file.get();
      t.first = span.first + got;
      t.last = span.first + span.second - 1;
      t.total = total;
      t.cancel = cancel_;
      t.progress = &progress;
      t.before = done + got;
      t.sum = sum;
      const std::string range = std::to_string(t.first) + "-" + std::to_string(t.last);
      curl_easy_setopt(h, CURLOPT_RANGE, range.c_str());
      curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
      curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
      curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
      const CURLcode result = curl_easy_perform(h);
      ++requests;
      lastProxy_.refusedCredentials = ProxyRefusedCredentials(h, result);
      got += t.written;
      if (t.cancelled) return fail(DownloadStatus::kCancelled, "cancelled");
      if (t.writeFailed) return fail(DownloadStatus::kWriteError, "target not writable");
      long status = 0;
      curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
      if (t.mismatch || (result == CURLE_OK && got != span.second)) {
        return fail(DownloadStatus::kNetworkError,
                    FormatText("asked for bytes %s, the answer was HTTP %ld%s", range.c_str(), status,
                               t.answer.rangeStart >= 0
                                   ? FormatText(" for bytes %lld-%lld/%lld",
                                                static_cast<long long>(t.answer.rangeStart),
                                                static_cast<long long>(t.answer.rangeLast),
                                                static_cast<long long>(t.answer.rangeTotal))
                                         .c_str()
                                   : ""));
      }
      if (result != CURLE_OK && t.written > 0) retries = 0;
      if (result != CURLE_OK && (status >= 400 || ++retries > kSpanRetries)) {
        return fail(DownloadStatus::kNetworkError,
                    FormatText("bytes %s: %s, HTTP %ld", range.c_str(), curl_easy_strerror(result), status));
      }
    }
    done += span.second;
  }
  if (std::fclose(file.release()) != 0) return fail(DownloadStatus::kWriteError, "target not writable");
  if (settings_.trace) {
    settings_.trace->Write(FormatText("download %s in %d ranges, %d requests, %lld bytes", url,
                                      static_cast<int>(spans.size()), requests,
                                      static_cast<long long>(sum)));
  }
  return DownloadStatus::kComplete;
}
