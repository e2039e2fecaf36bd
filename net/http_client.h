// The installer's HTTP client over libcurl's easy interface.
//
// Get: a GET whose answer is collected in memory (statistics events;
// http_get.cpp). Download: a GET streamed into a file with a progress
// handler (the package; http_download.cpp). Both block the calling thread
// until the transfer ends.
//
// Preconditions: curl_global_init has run once in the process (the
// installer does it at start-up; tests in their main or fixture).
//
// Threads: one instance belongs to one thread at a time. Get and
// InitLibCurl hold a private lock; Download touches no member except the
// settings fixed at construction, lastProxy() and the fallback resolvers'
// race, takes no lock and may run on any thread.
// The progress handler is called on the downloading thread, from inside
// the transfer.
//
// Failures never throw: Get returns a status or libcurl code and sets the
// response to an error text; Download returns false and leaves no file.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "net/curl_handles.h"
#include "net/http_settings.h"
#include "net/proxy_route.h"
#include "net/resolver_race.h"
#include "sys/download_progress.h"

class CancelFlag;
struct DownloadTransfer;
struct RangeOutcome;

// How a download ended.
enum class DownloadStatus {
  kComplete,      // the whole body is in the target
  kNetworkError,  // no answer, a broken or stalled transfer, an error status
  kWriteError,    // the target could not be opened or written (disk, rights)
  kCancelled,     // the progress handler or the cancel flag stopped it
};

// What a resumable download keeps between its attempts: how much of the
// body the target holds and what identifies that body's version.
struct DownloadResume {
  std::int64_t received = 0;  // bytes of the body in the target
  std::int64_t total = -1;    // the whole body's length; -1 when unknown
  // The body's strong ETag, else its Last-Modified date; empty when the
  // server named neither, and then nothing can be resumed.
  std::string validator;

  bool CanResume() const { return received > 0 && !validator.empty(); }
};

class HttpClient {
 public:
  // Uses DefaultHttpSettings(): the profile's CA bundle and the production
  // time limits unless a test replaced them.
  HttpClient();
  explicit HttpClient(const HttpSettings& settings);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Creates the transfer handle Get uses and sets its standing options.
  // False when libcurl cannot create a handle. Call once.
  bool InitLibCurl();

  // GET `url` ("http://" is put in front unless "http://" or "https://"
  // occurs in it). Returns the HTTP status (0 when no answer came), 0 for
  // an empty URL (nothing sent, `response` untouched), or 48
  // (CURLE_UNKNOWN_OPTION) without a transfer handle. On success `response`
  // is the body as UTF-8 up to its first NUL, with malformed sequences as
  // U+FFFD; on a transfer failure it is libcurl's message, or "InitLibCurl
  // is not invoked" without a handle. A status of 400 or more is not a
  // failure here. A non-empty `mirrorFile` is deleted first and then
  // receives every body byte as it arrives (its folders are created).
  // Redirects: at most maxRedirects, and only to HTTPS; otherwise the
  // transfer fails with the status of the refused redirect.
  int Get(const std::string& url, std::string& response, const std::wstring& mirrorFile);

  // Streams `url` (used as given, may be null) into `target`, creating
  // the target's folders. `resolver` (may be empty) names the DNS servers
  // for this transfer, "address[:port]" comma-separated: the host is looked
  // up through them here, raced with the fallback resolvers after it (see
  // SetFallbackResolvers), and pinned for the transfer (TLS still checks
  // the URL's host name).
  // `progress` (may be empty) gets every progress callback.
  // True when the transfer completed with a final status from 200 to 399;
  // otherwise the target is deleted. The target always starts empty.
  // Bounded: connect limit, abandoned when the stall window brings less
  // than the minimum speed (see HttpSettings), at most maxRedirects
  // redirects, which must stay on HTTPS.
  // Without a resolver the transfer goes through the system's proxy for
  // `url` (RouteTransfer); an attempt with one always goes direct, since a
  // name server of our choice only matters when we connect ourselves.
  bool Download(const char* url, const std::string& resolver, const std::wstring& target,
                const DownloadProgress& progress);

  // Download that keeps what arrived. When `resume` can resume and the
  // target holds exactly its bytes, only the rest is asked for (Range,
  // validated by If-Range with `resume.validator`); a 206 answer for exactly
  // that range is appended, any other answer (a 200 for a changed or
  // unrangeable body) replaces the target from byte 0. The progress handler
  // sees the counts of the whole body. Afterwards `resume` describes the
  // target: on kComplete the whole body; on a failure the bytes kept for the
  // next call, or nothing (target deleted) when the answer named no
  // validator. Same limits as Download. `written` (may be empty) hears of
  // every piece once it is in the file (DownloadWritten). A proxy that
  // turns the transfer away (407) while we hold credentials for it is
  // asked once more on a fresh connection (RetrySchemes).
  //
  // `inRanges` (unless the settings allow one connection only): the first
  // request asks for the whole rest with an open Range; when its answer is
  // a 206 for a body longer than rangeThreshold that names its version (a
  // strong ETag or Last-Modified; without one the body stays on that one
  // connection, as nothing could tell a piece of another version) and its
  // pace would not bring the rest within rangeSplitSeconds, the body past
  // the first request's own part comes in pieces over up to
  // rangeConnections connections at once (download_ranges.h), the first
  // one being closed where they begin; each piece a Range with If-Range
  // naming the first answer's validator, written at its offset. A piece
  // whose connection breaks or stalls goes on from where it broke. An
  // answer that is not
  // exactly the range asked for, of the same length and version (a 200,
  // another range, a changed validator), ends the pieces: the target keeps
  // its whole part from the start and one connection fetches the rest as
  // above. `written` and `resume` then only ever count the part that is
  // whole from byte 0; the progress handler sees the bytes of all pieces.
  DownloadStatus DownloadResumable(const char* url, const std::string& resolver,
                                   const std::wstring& target, const DownloadProgress& progress,
                                   DownloadResume& resume,
                                   const DownloadWritten& written = DownloadWritten(),
                                   bool inRanges = false);

  // Fetches the byte ranges `spans` ({first, length} each, in file order)
  // of `url`, a body of exactly `total` bytes, into `target`, their bytes
  // one after the other (the target starts empty). The spans go in file
  // order to up to rangeConnections connections at once, each taking the
  // next span when its request ends, so a connection serves many spans;
  // the same route, proxy, resolver pin, TLS and limits as
  // DownloadResumable, each request with its own stall watch. A request
  // that breaks goes on from where it broke (a few times in a row without
  // a byte at most). kComplete only
  // when every answer was a 206 for exactly its range of a `total`-byte
  // body; anything else (a 200 from a server without ranges, another
  // range or length) is kNetworkError at once, with `why` saying what came.
  // `progress` sees the bytes of all spans against their sum.
  DownloadStatus DownloadSpans(const char* url, const std::string& resolver,
                               const std::vector<std::pair<std::int64_t, std::int64_t>>& spans,
                               std::int64_t total, const std::wstring& target,
                               const DownloadProgress& progress, std::string* why);
  // Every transfer of this client (Get and Download) stops soon after
  // `flag` is cancelled: within about a second even while no byte moves.
  // The flag must outlive the client; null clears it.
  void SetCancelFlag(const CancelFlag* flag) { cancel_ = flag; }

  // Get calls `handler` on the transferring thread each time a request is
  // about to go out on a connection that is already made (TLS included),
  // so the caller knows its request is on the wire. Set before InitLibCurl.
  void SetRequestHandler(std::function<void()> handler) { onRequest_ = std::move(handler); }

  // The fallback resolvers in the order the attempts use them: an attempt
  // with one of them asks the ones after it too, staggered, and a resolver
  // found silent is not waited on again (resolver_race.h). Not thread-safe
  // against a running Download.
  void SetFallbackResolvers(std::vector<std::string> servers) {
    race_.SetServers(std::move(servers));
  }

  const HttpSettings& settings() const { return settings_; }
  // The proxy of the latest Get or Download, and whether it refused us.
  const ProxyUse& lastProxy() const { return lastProxy_; }

 private:
  static size_t WriteBody(char* data, size_t size, size_t count, void* instance);
  static size_t WriteHeader(char* data, size_t size, size_t count, void* buffer);
  bool Perform(const std::string& url);
  // One transfer of DownloadResumable; `proxySchemes` non-zero: a retry
  // answering the proxy's scheme at once (RouteTransfer); `ranges`: in
  // pieces when the body is long enough.
  DownloadStatus DownloadOnce(const char* url, const std::string& resolver,
                              const std::wstring& target, const DownloadProgress& progress,
                              DownloadResume& resume, const DownloadWritten& written,
                              unsigned long proxySchemes, bool ranges);
  // The end of a download that was split into pieces.
  DownloadStatus FinishRanges(const char* url, const std::string& resolver,
                              const std::wstring& target, const DownloadProgress& progress,
                              DownloadResume& resume, const DownloadWritten& written,
                              DownloadTransfer& t, const RangeOutcome& split);
  // What every download request shares, set on `handle`: the route (the
  // system's proxy for `url`, answering `proxySchemes` at once when
  // non-zero; direct with `resolver`'s pins, returned to be kept while the
  // handle lives), TLS, trace, redirect rules, progress callbacks, fail on
  // an error status, the connect limit. lastProxy_ is the route taken.
  ScopedSlist PrepareDownload(CURL* handle, const char* url, const std::string& resolver,
                              unsigned long proxySchemes);
  void ApplyTlsOptions(CURL* handle) const;
  void ApplyRedirectRules(CURL* handle) const;

  HttpSettings settings_;
  const CancelFlag* cancel_ = nullptr;
  std::function<void()> onRequest_;
  std::string headerBuffer_;
  std::string bodyBuffer_;
  ScopedCurl handle_;
  std::string errorText_;
  std::wstring mirrorFile_;
  ProxyUse lastProxy_;
  ResolverRace race_;
  std::mutex lock_;
};

// The "Host: ..." header line Get sends for `url`: the text after "://" up
// to the next '/', after trimming spaces at both ends of the URL; empty
// when the URL has no "://".
std::string HostLineFor(const std::string& url);
