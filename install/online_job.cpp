#include "install/online_job.h"

#include <utility>

#include "net/machine_identity.h"
#include "net/stat_sender.h"
#include "product/profile.h"
#include "sys/files.h"
#include "sys/os.h"

PartialPackage::PartialPackage(std::wstring tempFolder, std::wstring stem)
    : tempFolder_(std::move(tempFolder)), stem_(std::move(stem)) {}

PartialPackage::~PartialPackage() = default;

bool PartialPackage::Prepare() {
  // An existing folder is reused, so a second job with the same object still finds the part file
  // of the first.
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
  return std::make_shared<PartialPackage>(QueryTempDirectory(), kProductFolder);
}

namespace {

HttpSettings TracedSettings(HttpSettings settings, SupportLogRef trace) {
  settings.trace = std::move(trace);
  return settings;
}

// The file's bytes when it holds at most `limit` of them.
std::optional<std::string> ReadSmallFile(const std::wstring& path, std::int64_t limit) {
  ScopedFile file = OpenFile(path, "rb");
  if (!file) return std::nullopt;
  // One byte more than the limit is asked for, so a longer file is noticed instead of cut short:
  // with a limit of 4, a file of 9 bytes reads 5 and is refused. An empty file gives an empty
  // string, not nullopt.
  std::string bytes(static_cast<std::size_t>(limit) + 1, '\0');
  const std::size_t got = std::fread(&bytes[0], 1, bytes.size(), file.get());
  if (std::ferror(file.get()) || got > static_cast<std::size_t>(limit)) return std::nullopt;
  bytes.resize(got);
  return bytes;
}

}  // namespace

HttpPackageFetcher::HttpPackageFetcher(std::string url, std::shared_ptr<PartialPackage> partial,
                                       std::shared_ptr<const CancelFlag> cancel,
                                       SupportLogRef trace)
    : url_(std::move(url)),
      partial_(std::move(partial)),
      cancel_(std::move(cancel)),
      client_(TracedSettings(DefaultHttpSettings(), std::move(trace))) {
  client_.SetCancelFlag(cancel_.get());
}

HttpPackageFetcher::~HttpPackageFetcher() = default;

FetchResult HttpPackageFetcher::Fetch(const std::string& resolver, const std::wstring& target,
                                      const FetchProgress& progress,
                                      const DownloadWritten& written) {
  RemoveFile(target);
  const std::wstring part = partial_->partPath();
  DownloadStatus status = client_.DownloadResumable(url_.c_str(), resolver, part, progress,
                                                    partial_->resume(), written);
  switch (status) {
    case DownloadStatus::kComplete:
      break;
    case DownloadStatus::kNetworkError:
      return client_.lastProxy().refusedCredentials ? FetchResult::kProxyRefused
                                                           : FetchResult::kUnreachable;
    case DownloadStatus::kWriteError:
      return FetchResult::kWriteFailed;
    case DownloadStatus::kCancelled:
      RemoveFile(part);
      partial_->resume() = DownloadResume();
      return FetchResult::kCancelled;
  }
  // Only a whole body becomes the package.
  partial_->resume() = DownloadResume();
  if (!RenamePath(part, target) && !MovePath(part, target)) {
    RemoveFile(part);
    return FetchResult::kWriteFailed;
  }
  return FetchResult::kFetched;
}

FetchResult HttpPackageFetcher::FetchSignature(const std::string& resolver,
                                               std::string& signature) {
  const std::wstring file = partial_->packagePath() + L".sig";
  const std::string url = url_ + ".sig";
  const DownloadProgress bounded = [](std::int64_t total, std::int64_t received, double) {
    return total <= kSignatureLimit && received <= kSignatureLimit;
  };
  DownloadResume fresh;
  const DownloadStatus status =
      client_.DownloadResumable(url.c_str(), resolver, file, bounded, fresh);
  FetchResult result = FetchResult::kUnreachable;
  switch (status) {
    case DownloadStatus::kComplete: {
      std::optional<std::string> bytes = ReadSmallFile(file, kSignatureLimit);
      if (bytes) signature = std::move(*bytes);
      result = bytes ? FetchResult::kFetched : FetchResult::kWriteFailed;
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
  HttpPackageFetcher fetcher(kPackageUrl, partial, inputs.cancel, inputs.log);
  EndpointStatReporter stats(*inputs.stats);
  InstallJobServices services;
  services.fetcher = &fetcher;
  services.stats = &stats;
  services.steps = InstallSteps::Real(LocalTimeText);
  if (partial->Prepare()) services.packagePath = partial->packagePath();
  services.cancel = inputs.cancel;
  services.log = inputs.log;
  services.packageKey = ProfilePackageKey();
  return RunInstallJob(std::move(context), sink, services);
}
