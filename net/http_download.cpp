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

// One download's transfer: where its body goes, what it asked for, what the
// answer's headers said, and the watch that abandons a stalled or
// dripping transfer.
struct DownloadTransfer {
  explicit DownloadTransfer(TransferWatch w) : watch(std::move(w)) {}
  CURL* handle = nullptr;
  const DownloadProgress* progress = nullptr;
  const DownloadWritten* observer = nullptr;
  bool told = false;  // the observer heard of this transfer's first piece
  const CancelFlag* cancel = nullptr;
  TransferWatch watch;
  bool cancelled = false;

  std::wstring target;
  std::int64_t askedFrom = 0;  // the Range start asked for; 0: the whole body
  std::string askedValidator;
  // Headers of the latest answer (a redirect's are replaced by the next).
  std::string etag;
  std::string lastModified;
  std::int64_t rangeStart = -1;
  std::int64_t rangeTotal = -1;
  std::int64_t unsatisfiedTotal = -1;  // N of a 416's "bytes */N"
  // Decided on the first body byte: appended at askedFrom, or from 0.
  bool opened = false;
  std::int64_t offset = 0;
  std::int64_t written = 0;
  ScopedFile file;
  bool writeFailed = false;
  bool mismatch = false;
};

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

// The validator If-Range may carry: a strong ETag, else the date. A weak
// ETag ("W/...") must not be used for a byte range.
std::string ValidatorOf(const std::string& etag, const std::string& last_modified) {
  if (!etag.empty() && !StartsWithNoCase(etag, "w/")) return etag;
  return last_modified;
}

size_t CaptureDownloadHeader(char* data, size_t size, size_t count, void* instance) {
  auto* t = static_cast<DownloadTransfer*>(instance);
  std::string line(data, size * count);
  if (StartsWithNoCase(line, "http/")) {
    t->etag.clear();
    t->lastModified.clear();
    t->rangeStart = t->rangeTotal = t->unsatisfiedTotal = -1;
  } else if (StartsWithNoCase(line, "etag:")) {
    t->etag = TrimmedValue(line, 5);
  } else if (StartsWithNoCase(line, "last-modified:")) {
    t->lastModified = TrimmedValue(line, 14);
  } else if (StartsWithNoCase(line, "content-range:")) {
    if (std::optional<ContentRange> range = ParseContentRange(TrimmedValue(line, 14))) {
      if (range->first >= 0) {
        t->rangeStart = range->first;
        t->rangeTotal = range->total;
      } else {
        t->unsatisfiedTotal = range->total;
      }
    }
  }
  return size * count;
}

// The first body byte decides where the body goes: a 206 for exactly the
// range asked for, of the same version, is appended to the bytes kept;
// anything else starts the target over.
bool OpenDownloadTarget(DownloadTransfer& t) {
  long code = 0;
  curl_easy_getinfo(t.handle, CURLINFO_RESPONSE_CODE, &code);
  if (code == 206) {
    std::string validator = ValidatorOf(t.etag, t.lastModified);
    if (t.askedFrom <= 0 || t.rangeStart != t.askedFrom ||
        (!validator.empty() && validator != t.askedValidator)) {
      t.mismatch = true;
      return false;
    }
    t.offset = t.askedFrom;
    t.file = OpenFile(t.target, "ab");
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
  size_t written = std::fwrite(data, size, count, t->file.get());
  t->written += static_cast<std::int64_t>(written * size);
  if (written != count) {
    t->writeFailed = true;
    return written;
  }
  if (t->observer && *t->observer) {
    // Only bytes the file system has may be told: the stdio buffer is
    // emptied first.
    if (std::fflush(t->file.get()) != 0) {
      t->writeFailed = true;
      return 0;
    }
    const bool startedOver = !t->told && t->offset == 0;
    t->told = true;
    (*t->observer)(t->offset + t->written, startedOver);
  }
  return size * count;
}

int TransferProgress(void* data, curl_off_t total, curl_off_t received, curl_off_t,
                     curl_off_t) {
  auto* t = static_cast<DownloadTransfer*>(data);
  bool go_on = true;
  if (t->progress && *t->progress) {
    curl_off_t speed = 0;
    if (curl_easy_getinfo(t->handle, CURLINFO_SPEED_DOWNLOAD_T, &speed) != CURLE_OK) speed = 0;
    // A resumed body: the counts of the whole, not of the rest.
    const int64_t base = t->opened ? t->offset : 0;
    go_on = (*t->progress)(total > 0 ? base + total : 0,
                       received > 0 ? base + received : 0, static_cast<double>(speed));
    if (!go_on) t->cancelled = true;
  }
  if (t->cancel && t->cancel->IsCancelled()) {
    t->cancelled = true;
    go_on = false;
  }
  // libcurl calls back about once a second even while nothing arrives, so
  // a transfer too slow for the watch's window ends here.
  if (!t->watch.KeepGoing(Clock::now(), static_cast<std::int64_t>(received))) go_on = false;
  return go_on ? 0 : 1;
}

}  // namespace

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
                                             const DownloadWritten& written) {
  DownloadStatus status = DownloadOnce(url, resolver, target, progress, resume, written, 0);
  if (status == DownloadStatus::kNetworkError && lastProxy_.answerable) {
    // Turned away by the proxy while we had credentials for it: once more
    // on a fresh connection, answering its scheme with the first request.
    if (settings_.trace) settings_.trace->Write("the proxy refused: once more on a new connection");
    status = DownloadOnce(url, resolver, target, progress, resume, written,
                          lastProxy_.answerable);
    lastProxy_.answerable = 0;
  }
  return status;
}

DownloadStatus HttpClient::DownloadOnce(const char* url, const std::string& resolver,
                                        const std::wstring& target,
                                        const DownloadProgress& progress,
                                        DownloadResume& resume, const DownloadWritten& written,
                                        unsigned long proxySchemes) {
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
  // PAC script fetched and run).
  lastProxy_ = RouteTransfer(h, url, !resolver.empty(), proxySchemes);
  // So is the lookup through the fallback resolvers (bounded, see
  // resolver_race.h).
  ScopedSlist pins;
  if (!resolver.empty()) {
    pins = UseResolver(h, url, resolver, race_, settings_.resolverStaggerMs,
                       settings_.resolverTimeoutMs);
  }
  DownloadTransfer t(TransferWatch(std::chrono::seconds(settings_.downloadStallTimeout),
                                   settings_.downloadMinSpeed, Clock::now()));
  t.handle = h;
  t.progress = &progress;
  t.observer = &written;
  t.cancel = cancel_;
  t.target = target;
  curl_easy_setopt(h, CURLOPT_URL, url);
  ApplyTlsOptions(h);
  curl_easy_setopt(h, CURLOPT_HEADER, 0L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteDownloadBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &CaptureDownloadHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  // Larger reads mean fewer writes and callbacks for a package of 100 MB.
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kDownloadBufferSize);
  ApplyTrace(h, settings_.trace);
  ApplyRedirectRules(h);
  ScopedSlist headers;
  std::string range;
  if (resume.CanResume()) {
    // If-Range makes a server whose body changed answer 200 with the new
    // body instead of a piece of it.
    t.askedFrom = resume.received;
    t.askedValidator = resume.validator;
    range = std::to_string(resume.received) + "-";
    curl_easy_setopt(h, CURLOPT_RANGE, range.c_str());
    Append(headers, ("If-Range: " + resume.validator).c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  }
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &TransferProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // Without a limit a dead connection would hold the install job forever;
  // a stalled server is caught by the progress callback.
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, settings_.downloadConnectTimeout);

  CURLcode result = curl_easy_perform(h);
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
  handle.reset();
  const bool answered = result == CURLE_OK && status >= 200 && status <= 399;
  // An empty body opens nothing; the target must exist all the same.
  if (answered && !t.opened) OpenDownloadTarget(t);
  // A failed flush on closing is a failed write too.
  if (t.file && std::fclose(t.file.release()) != 0) t.writeFailed = true;

  if (status == 416 && t.askedFrom > 0) {
    // The range asked for starts at or past the end. When the body is
    // exactly what the target holds (a transfer that broke after its last
    // byte), the download is complete; otherwise what is held is of no use,
    // and the body is fetched once more from byte 0 (no Range this time).
    const std::string validator = ValidatorOf(t.etag, t.lastModified);
    if (t.unsatisfiedTotal == t.askedFrom &&
        (validator.empty() || validator == t.askedValidator)) {
      resume.total = resume.received;
      return DownloadStatus::kComplete;
    }
    RemoveFile(target);
    resume = DownloadResume();
    return DownloadResumable(url, resolver, target, progress, resume, written);
  }

  const std::int64_t have = t.offset + t.written;
  std::int64_t total = -1;
  if (t.opened && t.offset > 0) {
    total = t.rangeTotal;
  } else if (t.opened && length >= 0) {
    total = length;
  }
  // A 206 that names no validator of its own continues the one asked for.
  std::string validator;
  if (t.opened) validator = ValidatorOf(t.etag, t.lastModified);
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
