#include "install/online/online_job.h"

#include <utility>
#include <vector>

#include "install/files/cache_files.h"
#include "install/package/release_manifest.h"
#include "install/registration/previous_install.h"
#include "product/profile.h"
#include "stats/machine_identity.h"
#include "stats/stat_sender.h"
#include "sys/admin_folder.h"
#include "sys/files.h"
#include "sys/os.h"
#include "sys/text.h"

PartialPackage::PartialPackage(std::wstring tempFolder, std::wstring stem,
                               std::unique_ptr<DownloadCache> cache)
    : tempFolder_(std::move(tempFolder)), stem_(std::move(stem)), cache_(std::move(cache)) {}

PartialPackage::~PartialPackage() {
  if (cache_ && folder_ && !cacheUrl_.empty() && resume_.CanResume()) {
    cache_->Keep(cacheUrl_, partPath(), resume_);
  }
}

bool PartialPackage::RestoreFromCache(const std::string& url) {
  if (!cache_ || !folder_ || !cacheUrl_.empty()) return false;
  cacheUrl_ = url;
  if (resume_.CanResume()) return false;
  resume_ = cache_->Restore(url, partPath());
  return resume_.CanResume();
}

void PartialPackage::ForgetCached(const std::string& url) {
  if (cache_) cache_->Forget(url);
}

bool PartialPackage::Prepare() {
  if (!folder_) folder_ = PackageFolder::Create(tempFolder_, stem_);
  return folder_ != nullptr;
}

std::wstring PartialPackage::packagePath() const {
  return folder_ ? folder_->packagePath() : std::wstring();
}

std::wstring PartialPackage::partPath() const {
  return folder_ ? folder_->packagePath() + L".part" : std::wstring();
}

std::shared_ptr<PartialPackage> MakePartialPackage() {
  // Elevated, nowhere the plain user's programs can rename or replace: a
  // fresh folder straight in the common application data folder, which a
  // folder planted under the product's name cannot keep from being made.
  const std::wstring parent = RunsElevated() ? CommonDataFolder() : QueryTempDirectory();
  return std::make_shared<PartialPackage>(parent, kProductFolder,
                                          DownloadCache::Open(DownloadCacheFolder()));
}

namespace {

HttpSettings TracedSettings(HttpSettings settings, SupportLogRef trace) {
  settings.trace = std::move(trace);
  return settings;
}

// Copies `from` to `to` block by block; false when either side fails.
bool CopyFileBytes(const std::wstring& from, const std::wstring& to) {
  ScopedFile in = OpenFile(from, "rb");
  ScopedFile out = in ? OpenFile(to, "wb") : ScopedFile();
  if (!in || !out) return false;
  std::vector<char> block(256 * 1024);
  for (;;) {
    const std::size_t got = std::fread(block.data(), 1, block.size(), in.get());
    if (got > 0 && std::fwrite(block.data(), 1, got, out.get()) != got) return false;
    if (got < block.size()) break;
  }
  return !std::ferror(in.get()) && std::fflush(out.get()) == 0;
}

}  // namespace

HttpPackageFetcher::HttpPackageFetcher(std::string url, std::shared_ptr<PartialPackage> partial,
                                       std::shared_ptr<const CancelFlag> cancel,
                                       SupportLogRef trace)
    : url_(std::move(url)),
      partial_(std::move(partial)),
      cancel_(std::move(cancel)),
      trace_(trace),
      client_(TracedSettings(DefaultHttpSettings(), std::move(trace))) {
  client_.SetCancelFlag(cancel_.get());
}

HttpPackageFetcher::~HttpPackageFetcher() = default;

FetchResult HttpPackageFetcher::Fetch(const std::string& resolver, const std::wstring& target,
                                      const FetchProgress& progress,
                                      const DownloadWritten& written) {
  RemoveFile(target);
  const std::wstring part = partial_->partPath();
  if (partial_->RestoreFromCache(url_) && trace_) {
    trace_->Write(FormatText("download: %lld bytes from the cache resumed",
                             static_cast<long long>(partial_->resume().received)));
  }
  // A long package comes over several connections at once; the stream
  // and the cache follow the part that is whole from the start.
  DownloadStatus status = client_.DownloadResumable(url_.c_str(), resolver, part, progress,
                                                    partial_->resume(), written, true);
  switch (status) {
    case DownloadStatus::kComplete:
      break;
    case DownloadStatus::kNetworkError:
      return client_.lastProxy().refusedCredentials ? FetchResult::kProxyRefused
                                                           : FetchResult::kUnreachable;
    case DownloadStatus::kWriteError:
      return FetchResult::kWriteFailed;
    case DownloadStatus::kCancelled:
      // Closing the installer: what arrived goes to the cache with the
      // partial package, if it has one.
      if (!partial_->cached()) {
        RemoveFile(part);
        partial_->resume() = DownloadResume();
      }
      return FetchResult::kCancelled;
  }
  // Only a whole body becomes the package.
  partial_->resume() = DownloadResume();
  partial_->ForgetCached(url_);
  if (!RenamePath(part, target) && !MovePath(part, target)) {
    RemoveFile(part);
    return FetchResult::kWriteFailed;
  }
  return FetchResult::kFetched;
}

FetchResult HttpPackageFetcher::FetchBeside(const std::string& suffix,
                                            const std::string& resolver, std::string& bytes) {
  return FetchSmall(suffix, resolver, bytes, kReleaseManifestLimit);
}

FetchResult HttpPackageFetcher::FetchEntries(const std::string& resolver, std::string& bytes) {
  return FetchSmall(kPackageEntriesSuffix, resolver, bytes, kPackageEntriesLimit);
}

SpanFetch HttpPackageFetcher::FetchSpans(const std::vector<ByteSpan>& spans, std::uint64_t total,
                                         const std::string& resolver, const std::wstring& target,
                                         const FetchProgress& progress) {
  std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
  for (const ByteSpan& span : spans) {
    pairs.emplace_back(static_cast<std::int64_t>(span.first), static_cast<std::int64_t>(span.length));
  }
  SpanFetch result;
  const DownloadStatus status = client_.DownloadSpans(
      url_.c_str(), resolver, pairs, static_cast<std::int64_t>(total), target, progress, &result.why);
  result.ok = status == DownloadStatus::kComplete;
  result.cancelled = status == DownloadStatus::kCancelled;
  // An answer that came but was not the range is the server's way: the
  // whole package it is. A write failure would fail the full download too.
  result.refused = status == DownloadStatus::kNetworkError && result.why.rfind("asked for", 0) == 0;
  if (status == DownloadStatus::kWriteError) result.refused = true;
  return result;
}

FetchResult HttpPackageFetcher::FetchSmall(const std::string& suffix, const std::string& resolver,
                                           std::string& bytes, std::int64_t limit) {
  const std::wstring file = partial_->packagePath() + Utf8ToWide(suffix);
  const std::string url = url_ + suffix;
  const DownloadProgress bounded = [limit](std::int64_t total, std::int64_t received, double) {
    return total <= limit && received <= limit;
  };
  DownloadResume fresh;
  const DownloadStatus status =
      client_.DownloadResumable(url.c_str(), resolver, file, bounded, fresh);
  FetchResult result = FetchResult::kUnreachable;
  switch (status) {
    case DownloadStatus::kComplete: {
      std::optional<std::string> body = ReadSmallFile(file, static_cast<std::size_t>(limit));
      if (body) bytes = std::move(*body);
      result = body ? FetchResult::kFetched : FetchResult::kWriteFailed;
      break;
    }
    case DownloadStatus::kNetworkError:
      result = client_.lastProxy().refusedCredentials ? FetchResult::kProxyRefused
                                                             : FetchResult::kUnreachable;
      break;
    case DownloadStatus::kWriteError:
      result = FetchResult::kWriteFailed;
      break;
    case DownloadStatus::kCancelled:
      // Either the quit or a body beyond the limit.
      result = cancel_ && cancel_->IsCancelled() ? FetchResult::kCancelled
                                                 : FetchResult::kUnreachable;
      break;
  }
  RemoveFile(file);
  return result;
}

FilePackageFetcher::FilePackageFetcher(std::wstring file) : file_(std::move(file)) {}

FetchResult FilePackageFetcher::Fetch(const std::string& resolver, const std::wstring& target,
                                      const FetchProgress& progress, const DownloadWritten&) {
  RemoveFile(target);
  // The file is there or not: another resolver cannot change that.
  if (!resolver.empty()) return FetchResult::kUnreachable;
  const std::int64_t size = QueryFileSize(file_);
  if (size < 0) return FetchResult::kUnreachable;
  // A copy, because the job deletes its package once it is extracted.
  if (!CopyFileBytes(file_, target)) {
    RemoveFile(target);
    return PathExists(file_) ? FetchResult::kWriteFailed : FetchResult::kUnreachable;
  }
  if (progress) progress(size, size, 0);
  return FetchResult::kFetched;
}

FetchResult FilePackageFetcher::FetchBeside(const std::string& suffix, const std::string& resolver,
                                            std::string& bytes) {
  if (!resolver.empty()) return FetchResult::kUnreachable;
  const std::wstring beside = file_ + Utf8ToWide(suffix);
  std::optional<std::string> body = ReadSmallFile(beside, static_cast<std::size_t>(kReleaseManifestLimit));
  if (!body) {
    // The package without its publisher's files is refused as unverified;
    // no package at all is the package not reached, as Fetch says.
    return QueryFileSize(file_) >= 0 && !PathExists(beside) ? FetchResult::kAbsent
                                                            : FetchResult::kUnreachable;
  }
  bytes = std::move(*body);
  return FetchResult::kFetched;
}

// The profile generator refuses anything else; a key that did not parse
// could only be dropped, and the package then taken unchecked.
static_assert(IsPackageKeyText(kPackagePublicKey), "package_public_key: empty or 64 hex digits");

std::optional<PackagePublicKey> ProfilePackageKey() {
  return ParsePackagePublicKey(kPackagePublicKey);
}

void EndpointStatReporter::Send(const InstallContext& context, const char* event) {
  sender_.Send(context, event, "install");
}

InstallOutcome RunOnlineInstallJob(InstallContext context, InstallReportSink& sink,
                                   const OnlineJobInputs& inputs) {
  std::shared_ptr<PartialPackage> partial = inputs.partial ? inputs.partial : MakePartialPackage();
  HttpPackageFetcher httpFetcher(kPackageUrl, partial, inputs.cancel, inputs.log);
  FilePackageFetcher fileFetcher(inputs.choices.packageFile);
  EndpointStatReporter stats(*inputs.stats);
  InstallJobServices services;
  if (inputs.choices.packageFile.empty()) {
    services.fetcher = &httpFetcher;
  } else {
    services.fetcher = &fileFetcher;
  }
  services.stats = &stats;
  services.steps = InstallSteps::Real(LocalTimeText);
  if (partial->Prepare()) services.packagePath = partial->packagePath();
  services.cancel = inputs.cancel;
  services.log = inputs.log;
  services.packageKey = ProfilePackageKey();
  services.allowDowngrade = inputs.choices.allowDowngrade;
  services.launchProduct = inputs.choices.launch;
  services.previousInstallDir = PreviousInstallDir();
  return RunInstallJob(std::move(context), sink, services);
}
