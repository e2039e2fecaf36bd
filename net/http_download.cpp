// HttpClient::Download and DownloadResumable: a GET streamed into a file,
// resumed with Range and If-Range where the kept bytes allow, watched for
// stalls, and optionally through resolvers of our choice.
#include <cctype>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "net/content_range.h"
#include "net/download_ranges.h"
#include "net/http_client.h"
#include "net/resolver_pin.h"
#include "net/transfer_trace.h"
#include "net/transfer_watch.h"
#include "sys/cancel_flag.h"
#include "sys/files.h"
#include "sys/folder_tree.h"
#include "sys/text.h"

namespace {

constexpr long kDownloadBufferSize = 256 * 1024;

using Clock = TransferWatch::Clock;

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  std::size_t n = std::char_traits<char>::length(prefix);
  if (text.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

std::string TrimmedValue(const std::string& line, std::size_t from) {
  std::size_t first = line.find_first_not_of(" \t", from);
  if (first == std::string::npos) return {};
  std::size_t last = line.find_last_not_of(" \t\r\n");
  return line.substr(first, last - first + 1);
}

// The first body byte decides where the body goes: a 206 for exactly the
// range asked for, of the same version, is written at its start; anything
// else starts the target over.
bool OpenDownloadTarget(DownloadTransfer& t) {
  long code = 0;
  curl_easy_getinfo(t.handle, CURLINFO_RESPONSE_CODE, &code);
  if (code == 206) {
    const AnswerHeaders& a = t.answer;
    const std::string validator = a.Validator();
    if (!t.askedRange || a.rangeStart != t.askedFrom ||
        (a.rangeTotal >= 0 && a.rangeLast != a.rangeTotal - 1) ||
        (!validator.empty() && !t.askedValidator.empty() && validator != t.askedValidator)) {
      t.mismatch = true;
      return false;
    }
    t.offset = t.askedFrom;
    // The target holds exactly askedFrom bytes (DownloadOnce saw to it).
    t.file = OpenFile(t.target, t.askedFrom > 0 ? "r+b" : "wb");
    if (t.file && !SeekFile(t.file.get(), t.askedFrom)) t.file.reset();
  } else {
    t.offset = 0;
    t.file = OpenFile(t.target, "wb");
  }
  t.opened = true;
  if (!t.file) t.writeFailed = true;
  return static_cast<bool>(t.file);
}

size_t WriteDownloadBody(char* data, size_t size, size_t count, void* instance) {
  auto* t = static_cast<DownloadTransfer*>(instance);
  if (!t->opened && !OpenDownloadTarget(*t)) return 0;
  if (!t->file) return 0;
  if (t->beforeWrite && t->pieces.empty()) t->beforeWrite();
  std::size_t n = size * count;
  RangePiece* own = t->pieces.empty() ? nullptr : &t->pieces.front();
  // Pieces planned while it runs start where its own one ends: the
  // connection is closed there, and what it had under way is dropped.
  const std::int64_t room = own ? own->end - (t->offset + t->written) : -1;
  const bool cut = own && room < static_cast<std::int64_t>(n);
  if (cut) n = static_cast<std::size_t>(room);
  if (n > 0 && !WriteAt(*t, t->offset + t->written, data, n, own)) return 0;
  t->written += static_cast<std::int64_t>(n);
  if (cut) t->reachedCut = true;
  return n;
}

int TransferProgress(void* data, curl_off_t total, curl_off_t received, curl_off_t,
                     curl_off_t) {
  auto* t = static_cast<DownloadTransfer*>(data);
  bool go_on = true;
  // Once the body is split, the counts of all its requests are told
  // together (download_ranges.cpp).
  if (t->progress && *t->progress && t->pieces.empty()) {
    curl_off_t speed = 0;
    if (curl_easy_getinfo(t->handle, CURLINFO_SPEED_DOWNLOAD_T, &speed) != CURLE_OK) speed = 0;
    // A resumed body: the counts of the whole, not of the rest.
    const int64_t base = t->opened ? t->offset : 0;
    const std::int64_t whole = total > 0 ? base + total : 0;
    go_on = (*t->progress)(whole, received > 0 ? base + received : 0, static_cast<double>(speed));
    if (!go_on) t->cancelled = true;
  }
  if (!KeepRequestGoing(t->watch, t->cancel, t->cancelled, received)) go_on = false;
  return go_on ? 0 : 1;
}

}  // namespace

void AnswerHeaders::Take(const std::string& line) {
  if (StartsWithNoCase(line, "http/")) {
    *this = AnswerHeaders();
  } else if (StartsWithNoCase(line, "etag:")) {
    etag = TrimmedValue(line, 5);
  } else if (StartsWithNoCase(line, "last-modified:")) {
    lastModified = TrimmedValue(line, 14);
  } else if (StartsWithNoCase(line, "content-range:")) {
    if (std::optional<ContentRange> range = ParseContentRange(TrimmedValue(line, 14))) {
      if (range->first >= 0) {
        rangeStart = range->first;
        rangeLast = range->last;
        rangeTotal = range->total;
      } else {
        unsatisfiedTotal = range->total;
      }
    }
  }
}

std::string AnswerHeaders::Validator() const {
  if (!etag.empty() && !StartsWithNoCase(etag, "w/")) return etag;
  return lastModified;
}

bool KeepRequestGoing(TransferWatch& watch, const CancelFlag* cancel, bool& cancelled,
                      curl_off_t received) {
  bool go_on = true;
  if (cancel && cancel->IsCancelled()) {
    cancelled = true;
    go_on = false;
  }
  // libcurl calls back about once a second even while nothing arrives, so
  // a request too slow for the watch's window ends here.
  if (!watch.KeepGoing(Clock::now(), static_cast<std::int64_t>(received))) go_on = false;
  return go_on;
}

bool WriteAt(DownloadTransfer& t, std::int64_t at, const char* data, std::size_t size,
             RangePiece* piece) {
  std::FILE* file = t.file.get();
  // Other requests move the position of the shared file.
  if (!t.pieces.empty() && !SeekFile(file, at)) {
    t.writeFailed = true;
    return false;
  }
  if (std::fwrite(data, 1, size, file) != size) {
    t.writeFailed = true;
    return false;
  }
  if (piece) piece->done += static_cast<std::int64_t>(size);
  if (!t.observer || !*t.observer) return true;
  // Only bytes the file system has may be told: the stdio buffer is
  // emptied first.
  if (std::fflush(file) != 0) {
    t.writeFailed = true;
    return false;
  }
  const std::int64_t whole = t.pieces.empty() ? at + static_cast<std::int64_t>(size)
                                              : ContiguousEnd(t.pieces);
  if (t.told && whole == t.toldBytes) return true;
  const bool startedOver = !t.told && t.offset == 0;
  t.told = true;
  t.toldBytes = whole;
  (*t.observer)(whole, startedOver);
  return true;
}

ScopedSlist HttpClient::PrepareDownload(CURL* h, const char* url, const std::string& resolver,
                                        unsigned long proxySchemes) {
  lastProxy_ = RouteTransfer(h, url, !resolver.empty(), proxySchemes);
  // The lookup through the fallback resolvers is bounded (resolver_race.h).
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
  // Without a limit a dead connection would hold the install job forever;
  // a stalled server is caught by the progress callback.
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, settings_.downloadConnectTimeout);
  return pins;
}

bool HttpClient::Download(const char* url, const std::string& resolver,
                          const std::wstring& target, const DownloadProgress& progress) {
  // Always from byte 0, and nothing kept on failure.
  RemoveFile(target);
  DownloadResume fresh;
  if (DownloadResumable(url, resolver, target, progress, fresh) ==
      DownloadStatus::kComplete) {
    return true;
  }
  RemoveFile(target);
  return false;
}

DownloadStatus HttpClient::DownloadResumable(const char* url, const std::string& resolver,
                                             const std::wstring& target,
                                             const DownloadProgress& progress,
                                             DownloadResume& resume,
                                             const DownloadWritten& written, bool inRanges) {
  const bool ranges = inRanges && settings_.rangeConnections > 1 && settings_.rangeThreshold > 0;
  DownloadStatus status =
      DownloadOnce(url, resolver, target, progress, resume, written, 0, ranges);
  if (status == DownloadStatus::kNetworkError && lastProxy_.answerable) {
    // Turned away by the proxy while we had credentials for it: once more
    // on a fresh connection, answering its scheme with the first request.
    if (settings_.trace) settings_.trace->Write("the proxy refused: once more on a new connection");
    status = DownloadOnce(url, resolver, target, progress, resume, written,
                          lastProxy_.answerable, ranges);
    lastProxy_.answerable = 0;
  }
  return status;
}

DownloadStatus HttpClient::DownloadOnce(const char* url, const std::string& resolver,
                                        const std::wstring& target,
                                        const DownloadProgress& progress,
                                        DownloadResume& resume, const DownloadWritten& written,
                                        unsigned long proxySchemes, bool ranges) {
  // Only bytes that are really there, of a known version, are resumed.
  if (!resume.CanResume() || QueryFileSize(target) != resume.received) {
    RemoveFile(target);
    resume = DownloadResume();
  }
  if (!url || !*url) return DownloadStatus::kNetworkError;
  CreateFoldersForFile(target);
  ScopedCurl handle(curl_easy_init());
  if (!handle) return DownloadStatus::kNetworkError;

  CURL* h = handle.get();
  // Before the stall watch starts: finding the proxy may take a while (a
  // PAC script fetched and run), and so may the lookup.
  ScopedSlist pins = PrepareDownload(h, url, resolver, proxySchemes);
  DownloadTransfer t(TransferWatch(std::chrono::seconds(settings_.downloadStallTimeout),
                                   settings_.downloadMinSpeed, Clock::now()));
  t.handle = h;
  t.progress = &progress;
  t.observer = &written;
  t.cancel = cancel_;
  t.target = target;
  curl_easy_setopt(h, CURLOPT_HEADER, 0L);
  // Larger reads mean fewer writes and callbacks for a package of 100 MB.
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kDownloadBufferSize);
  // The other requests of a body in ranges go the same way: same route,
  // pins, TLS and limits.
  ScopedCurl pattern(ranges ? curl_easy_duphandle(h) : nullptr);
  SetRequestCallbacks(h, &t, &WriteDownloadBody, &TakeAnswerHeader<DownloadTransfer>,
                      &TransferProgress);
  ScopedSlist headers;
  std::string range;
  if (resume.CanResume() || pattern) {
    t.askedRange = true;
    t.askedFrom = resume.CanResume() ? resume.received : 0;
    // In ranges the first request asks for the whole rest: on a fast link
    // it brings everything in one answer, and only its 206 says that the
    // server would serve pieces of the body.
    range = std::to_string(t.askedFrom) + "-";
    curl_easy_setopt(h, CURLOPT_RANGE, range.c_str());
  }
  if (resume.CanResume()) {
    // If-Range makes a server whose body changed answer 200 with the new
    // body instead of a piece of it.
    t.askedValidator = resume.validator;
    Append(headers, ("If-Range: " + resume.validator).c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  }

  RangeOutcome split;
  CURLcode result = CURLE_OK;
  if (pattern) {
    RangeLimits limits{settings_.rangeConnections,   settings_.rangeThreshold,
                       settings_.rangeThreshold / 2, settings_.rangeSplitSeconds,
                       settings_.downloadStallTimeout, settings_.downloadMinSpeed};
    result = PerformInRanges(t, pattern.get(), limits, split);
  } else {
    result = curl_easy_perform(h);
  }
  lastProxy_.refusedCredentials = ProxyRefusedCredentials(h, result);
  if (!t.opened && !proxySchemes) RetrySchemes(h, lastProxy_);
  long status = 0;
  if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) status = 0;
  curl_off_t length = -1;
  if (curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
  if (settings_.trace) {
    curl_off_t bytes = 0;
    if (curl_easy_getinfo(h, CURLINFO_SIZE_DOWNLOAD_T, &bytes) != CURLE_OK) bytes = 0;
    settings_.trace->Write(FormatText(
        "download %s, resolver %s, proxy %s: result %d (%s), HTTP %ld, %lld bytes%s", url,
        resolver.empty() ? "system" : resolver.c_str(), lastProxy_.proxy.c_str(),
        static_cast<int>(result), curl_easy_strerror(result), status, static_cast<long long>(bytes),
        lastProxy_.refusedCredentials ? ", the proxy wanted credentials" : ""));
  }
  pattern.reset();
  handle.reset();
  if (!t.pieces.empty()) {
    return FinishRanges(url, resolver, target, progress, resume, written, t, split);
  }
  if (t.mismatch && ranges) {
    // The first answer was not the range asked for: one connection from
    // what the target holds, as a download without ranges does it.
    return DownloadOnce(url, resolver, target, progress, resume, written, proxySchemes, false);
  }
  const bool answered = result == CURLE_OK && status >= 200 && status <= 399;
  // An empty body opens nothing; the target must exist all the same.
  if (answered && !t.opened) OpenDownloadTarget(t);
  // A failed flush on closing is a failed write too.
  if (t.file && std::fclose(t.file.release()) != 0) t.writeFailed = true;

  if (status == 416 && t.askedRange) {
    // The range asked for starts at or past the end. When the body is
    // exactly what the target holds (a transfer that broke after its last
    // byte, or an empty body), the download is complete; otherwise what is
    // held is of no use, and the body is fetched once more from byte 0 (no
    // Range this time).
    const std::string validator = t.answer.Validator();
    if (t.answer.unsatisfiedTotal == t.askedFrom &&
        (validator.empty() || t.askedValidator.empty() || validator == t.askedValidator)) {
      if (t.askedFrom == 0 && !OpenFile(target, "wb")) return DownloadStatus::kWriteError;
      resume.total = resume.received;
      return DownloadStatus::kComplete;
    }
    RemoveFile(target);
    resume = DownloadResume();
    return DownloadResumable(url, resolver, target, progress, resume, written);
  }

  const std::int64_t have = t.offset + t.written;
  std::int64_t total = -1;
  if (t.opened && (t.offset > 0 || status == 206)) {
    total = t.answer.rangeTotal;
  } else if (t.opened && length >= 0) {
    total = length;
  }
  // A 206 that names no validator of its own continues the one asked for.
  std::string validator;
  if (t.opened) validator = t.answer.Validator();
  if (validator.empty() && t.opened && t.offset > 0) validator = t.askedValidator;
  if (answered && !t.writeFailed && (total < 0 || have == total)) {
    resume.received = have;
    resume.total = have;
    resume.validator = validator;
    return DownloadStatus::kComplete;
  }

  DownloadStatus outcome = DownloadStatus::kNetworkError;
  if (t.cancelled) {
    outcome = DownloadStatus::kCancelled;
  } else if (t.writeFailed) {
    outcome = DownloadStatus::kWriteError;
  }
  // Keep what arrived for the next call when its version is known.
  if (t.opened && !t.writeFailed && have > 0 && !validator.empty() &&
      QueryFileSize(target) == have) {
    resume.received = have;
    resume.total = total;
    resume.validator = validator;
  } else if (!t.opened && !t.mismatch && resume.CanResume()) {
    // Nothing arrived this time (no connection, an error status): the
    // bytes kept before are still good.
  } else {
    RemoveFile(target);
    resume = DownloadResume();
  }
  return outcome;
}

DownloadStatus HttpClient::FinishRanges(const char* url, const std::string& resolver,
                                        const std::wstring& target,
                                        const DownloadProgress& progress, DownloadResume& resume,
                                        const DownloadWritten& written, DownloadTransfer& t,
                                        const RangeOutcome& split) {
  const std::int64_t whole = ContiguousEnd(t.pieces);
  if (settings_.trace) {
    settings_.trace->Write(FormatText(
        "download in ranges: %d pieces, %d requests (%d went on with a broken piece), "
        "%lld of %lld bytes whole from the start%s",
        static_cast<int>(t.pieces.size()), split.requests, split.resumed,
        static_cast<long long>(whole), static_cast<long long>(t.total),
        split.fault ? "; an answer was not the range asked for: one connection from here" : ""));
  }
  if (whole == t.total && !t.writeFailed && !t.cancelled) {
    if (std::fclose(t.file.release()) == 0) {
      resume.received = resume.total = whole;
      resume.validator = t.validator;
      return DownloadStatus::kComplete;
    }
    t.writeFailed = true;
  }
  // Only the part that is whole from the start is kept: the next call (or
  // the next run) resumes from its end.
  if (t.file && !t.writeFailed && !t.validator.empty() && TruncateOpenFile(t.file.get(), whole) &&
      std::fclose(t.file.release()) == 0) {
    resume.received = whole;
    resume.total = t.total;
    resume.validator = t.validator;
  } else {
    t.file.reset();
    RemoveFile(target);
    resume = DownloadResume();
  }
  if (t.cancelled) return DownloadStatus::kCancelled;
  if (t.writeFailed) return DownloadStatus::kWriteError;
  // Never bytes of two versions: one connection from the whole part, whose
  // If-Range brings the new body from byte 0 if the version changed.
  if (split.fault) return DownloadOnce(url, resolver, target, progress, resume, written, 0, false);
  return DownloadStatus::kNetworkError;
}
