// What the install job asks of the network: the package, the small files
// published beside it, and byte ranges of it. The program's fetcher goes
// over HTTP (online_job.h); tests script their own.
//
// Thread: the worker thread that runs the job, one call at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "install/package/package_entries.h"
#include "sys/download_progress.h"

// The counts of a transfer as it runs (sys/download_progress.h), so a
// fetcher over the HTTP client hands them on as they are.
using FetchProgress = DownloadProgress;

// How one fetch attempt ended, as far as the job's decisions go.
enum class FetchResult {
  kFetched,      // the transfer completed; the job judges the file
  kUnreachable,  // the transfer failed (network, server, status)
  kProxyRefused,  // a proxy demanded credentials we could not give (407)
  kWriteFailed,  // the package file could not be written
  kCancelled,    // the job was cancelled during the transfer
  // Only beside a package file on disk: the package is there and the file
  // that must lie beside it is not (no route could change that).
  kAbsent,
};

// Fetches the package. After a call the target exists only when that
// attempt fetched it completely; what a broken attempt received may be
// kept elsewhere by the fetcher for the next attempt to resume.
class PackageFetcher {
 public:
  virtual ~PackageFetcher() = default;
  // `resolver` empty: the system's resolver; otherwise one DNS server
  // address for this attempt. `progress` gets the transfer's counts.
  // A fetcher with a partialFile() tells `written` (may be empty) of every
  // piece once it is in that file (DownloadWritten); others ignore it.
  virtual FetchResult Fetch(const std::string& resolver, const std::wstring& target,
                            const FetchProgress& progress, const DownloadWritten& written) = 0;
  // The file the bytes of every attempt collect in until the package is
  // complete (then it becomes the target), kept between attempts; a reader
  // may follow it while Fetch runs. Empty: the fetcher has none, and the
  // package can only be read once Fetch has brought it whole.
  virtual std::wstring partialFile() const { return {}; }
  // Fetches a small file published beside the package (the package URL
  // plus `suffix`: the release manifest and its signature) the same way,
  // into `bytes`: kFetched with the whole body, or why not (an error
  // status, or a body beyond kReleaseManifestLimit, counts as unreachable).
  virtual FetchResult FetchBeside(const std::string& suffix, const std::string& resolver,
                                  std::string& bytes) = 0;
  // The package's entries file (package_entries.h), fetched as FetchBeside
  // fetches (a body beyond kPackageEntriesLimit counts as unreachable).
  // A fetcher that cannot bring one keeps this default: an upgrade then
  // downloads the whole package.
  virtual FetchResult FetchEntries(const std::string& /*resolver*/, std::string& /*bytes*/) {
    return FetchResult::kAbsent;
  }
  // Byte ranges `spans` of the package (a body of `total` bytes), their
  // bytes one after the other into `target`; `progress` gets the counts
  // of all spans together. A fetcher without ranges keeps this default.
  virtual SpanFetch FetchSpans(const std::vector<ByteSpan>& /*spans*/, std::uint64_t /*total*/,
                               const std::string& /*resolver*/, const std::wstring& /*target*/,
                               const FetchProgress& /*progress*/) {
    SpanFetch none;
    none.why = "the fetcher fetches no ranges";
    none.refused = true;
    return none;
  }
  // The job's fallback resolvers in the order its attempts use them, told
  // before the first attempt: a fetcher may ask the ones after an
  // attempt's resolver too, as long as each attempt stays one attempt.
  virtual void SetFallbackResolvers(const std::vector<std::string>& /*resolvers*/) {}
};
