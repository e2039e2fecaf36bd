#include "install/install_job.h"

#include "install/archive/zip_reader.h"
#include "install/package/package_folder.h"
#include "install/package/package_stream.h"
#include "install/registration/folder_safety.h"
#include "install/transaction/commit.h"
#include "install/transaction/staging_area.h"
#include "product/profile.h"
#include "sys/files.h"
#include "sys/os.h"
#include "sys/path.h"
#include "sys/text.h"

namespace {

constexpr std::int64_t kMinimumPackageSize = 512;

bool PlainAttemptGood(const std::wstring& package) {
  return QueryFileSize(package) >= kMinimumPackageSize;
}

// During the fallback a file of exactly 512 bytes is not trusted and the
// next resolver is tried; the final test accepts it all the same.
bool FallbackAttemptGood(const std::wstring& package) {
  return QueryFileSize(package) > kMinimumPackageSize;
}

struct Download {
  bool good = false;
  bool cancelled = false;
  FetchResult last = FetchResult::kUnreachable;
  // Some attempt met a proxy that wanted credentials; another attempt may
  // still have got further (and its failure then counts).
  bool proxyRefused = false;
};

// Attempts after which trying another resolver cannot help.
bool EndsDownload(FetchResult result) {
  return result == FetchResult::kCancelled || result == FetchResult::kWriteFailed ||
         result == FetchResult::kAbsent;
}

// Why nothing was fetched, for the package and the files beside it alike:
// `item` the file that could not be written, when that ended it.
InstallFailure NothingFetched(FetchResult last, bool proxyRefused, const std::wstring& item) {
  if (last == FetchResult::kWriteFailed) return {InstallFailureReason::kWriteFailed, item};
  // The direct attempts after a refusing proxy fail on a network that has
  // no other way out; the proxy is what the user can do something about.
  if (proxyRefused) return {InstallFailureReason::kProxyAuthRequired, {}};
  return {InstallFailureReason::kPackageUnreachable, {}};
}

InstallFailure Rejected(PackageRejection rejection, std::string detail = {}) {
  InstallFailure failure{InstallFailureReason::kPackageUnusable, {}};
  failure.rejection = rejection;
  failure.detail = std::move(detail);
  return failure;
}

Download DownloadPackage(PackageFetcher& fetcher, const std::vector<std::string>& resolvers,
                         const std::wstring& package, InstallReportSink& sink,
                         const SupportLogRef& log, const DownloadWritten& written) {
  fetcher.SetFallbackResolvers(resolvers);
  const FetchProgress progress = [&sink](std::int64_t total, std::int64_t received, double speed) {
    sink.ShowDownloadProgress(DownloadProgressValue(total, received), total, received, speed);
    return true;  // a quit stops the transfer through the cancel flag
  };
  Download d;
  int number = 0;
  auto attempt = [&](const std::string& resolver) {
    if (number > 0) sink.ShowDownloadRetry();
    d.last = fetcher.Fetch(resolver, package, progress, written);
    if (d.last == FetchResult::kProxyRefused) d.proxyRefused = true;
    LogLine(log, FormatText("download attempt %d, resolver %s: package file %lld bytes", ++number,
                            resolver.empty() ? "system" : resolver.c_str(),
                            static_cast<long long>(QueryFileSize(package))));
  };
  attempt(std::string());
  if (!EndsDownload(d.last) && !PlainAttemptGood(package)) {
    for (const std::string& resolver : resolvers) {
      attempt(resolver);
      if (EndsDownload(d.last) || FallbackAttemptGood(package)) break;
    }
  }
  d.cancelled = d.last == FetchResult::kCancelled;
  d.good = !d.cancelled && PlainAttemptGood(package);
  return d;
}

// A file published beside the package comes the way the package came: a
// plain attempt, then each resolver, until one brings it; null when none
// did, with `failure` saying why (`cancelled` tells whether a quit stopped
// it): a package file on disk with nothing beside it is refused with
// `absent`, for the file is there and its publisher's word is not.
std::optional<std::string> FetchBeside(PackageFetcher& fetcher, const std::string& suffix,
                                       const std::vector<std::string>& resolvers,
                                       const std::wstring& package, PackageRejection absent,
                                       const SupportLogRef& log, bool& cancelled,
                                       InstallFailure& failure) {
  fetcher.SetFallbackResolvers(resolvers);
  std::vector<std::string> routes{std::string()};
  routes.insert(routes.end(), resolvers.begin(), resolvers.end());
  int number = 0;
  FetchResult last = FetchResult::kUnreachable;
  bool proxyRefused = false;
  for (const std::string& resolver : routes) {
    std::string bytes;
    last = fetcher.FetchBeside(suffix, resolver, bytes);
    if (last == FetchResult::kProxyRefused) proxyRefused = true;
    LogLine(log, FormatText("%s attempt %d, resolver %s: %s", suffix.c_str(), ++number,
                            resolver.empty() ? "system" : resolver.c_str(),
                            last == FetchResult::kFetched
                                ? FormatText("%d bytes", static_cast<int>(bytes.size())).c_str()
                            : last == FetchResult::kAbsent ? "not there"
                                                           : "not fetched"));
    if (last == FetchResult::kFetched) return bytes;
    cancelled = last == FetchResult::kCancelled;
    if (EndsDownload(last)) break;
  }
  failure = last == FetchResult::kAbsent
                ? Rejected(absent)
                : NothingFetched(last, proxyRefused, package + Utf8ToWide(suffix));
  return std::nullopt;
}

PackageRejection RejectionOf(ManifestCheck check) {
  switch (check) {
    case ManifestCheck::kValid: return PackageRejection::kNone;
    case ManifestCheck::kMalformedSignature: return PackageRejection::kMalformedSignature;
    case ManifestCheck::kBadSignature: return PackageRejection::kBadSignature;
    case ManifestCheck::kMalformed: return PackageRejection::kMalformedManifest;
    case ManifestCheck::kOtherProduct: return PackageRejection::kOtherProduct;
    case ManifestCheck::kNoPlatform: return PackageRejection::kNoPlatform;
    case ManifestCheck::kOtherPlatform: return PackageRejection::kOtherPlatform;
    case ManifestCheck::kStale: return PackageRejection::kStale;
  }
  return PackageRejection::kBadSignature;
}

// The release manifest, fetched with its signature and checked against
// the scope; null, with `failure` saying why, when either did not come or
// the manifest is not the publisher's word for this product here and now.
std::optional<ReleaseManifest> FetchRelease(const InstallJobServices& services, bool& cancelled,
                                            InstallFailure& failure) {
  const std::string manifestSuffix = kReleaseManifestSuffix;
  const std::string signatureSuffix = manifestSuffix + kReleaseSignatureSuffix;
  std::optional<std::string> manifest =
      FetchBeside(*services.fetcher, manifestSuffix, services.resolvers, services.packagePath,
                  PackageRejection::kManifestMissing, services.log, cancelled, failure);
  if (!manifest || cancelled) return std::nullopt;
  std::optional<std::string> signature =
      FetchBeside(*services.fetcher, signatureSuffix, services.resolvers, services.packagePath,
                  PackageRejection::kSignatureMissing, services.log, cancelled, failure);
  if (!signature || cancelled) return std::nullopt;
  ReleaseManifest release;
  const ReleaseScope scope{services.productId, services.platform,
                           services.utcNow ? services.utcNow() : 0};
  const ManifestCheck check =
      CheckReleaseManifest(*manifest, *signature, *services.packageKey, scope, &release);
  // What the refused manifest said that the refusal names.
  const std::string detail = check == ManifestCheck::kOtherPlatform ? release.platform
                             : check == ManifestCheck::kStale       ? release.expires
                                                                    : std::string();
  LogLine(services.log, std::string("release manifest: ") + ManifestCheckName(check) +
                            (check == ManifestCheck::kValid ? ", version " + release.version
                             : detail.empty()               ? std::string()
                                                            : " (" + detail + ")"));
  if (check == ManifestCheck::kValid) return release;
  failure = Rejected(RejectionOf(check), detail);
  return std::nullopt;
}

// Whether the package file is the one the manifest describes. `digest`
// (may be null): the SHA-512 of exactly the bytes that were extracted
// while they arrived, which is then what must match.
bool PackageMatches(const ReleaseManifest& release, const std::wstring& package,
                    const std::string* digest, const SupportLogRef& log) {
  const std::optional<std::string> sha512 = digest ? *digest : FileSha512(package);
  const bool matches =
      sha512 && PackageMatchesManifest(release, QueryFileSize(package), *sha512);
  LogLine(log, FormatText("package: %lld bytes, ", static_cast<long long>(QueryFileSize(package))) +
                   (matches ? "as the manifest describes" : "not the package the manifest describes"));
  return matches;
}

// The entries file the manifest names, fetched the way the manifest was
// (a plain attempt, then each resolver) and checked against it; null when
// none came or it is not the one the manifest names, with `why`.
std::optional<std::vector<PackageEntry>> FetchEntries(const InstallJobServices& services,
                                                      const ReleaseManifest& release,
                                                      std::string& why) {
  std::vector<std::string> routes{std::string()};
  routes.insert(routes.end(), services.resolvers.begin(), services.resolvers.end());
  for (const std::string& resolver : routes) {
    std::string bytes;
    const FetchResult got = services.fetcher->FetchEntries(resolver, bytes);
    if (got == FetchResult::kFetched) {
      if (bytes.size() != release.entriesSize || Sha512Hex(bytes) != release.entriesSha512) {
        why = "the entries file is not the one the manifest names";
        return std::nullopt;
      }
      std::optional<std::vector<PackageEntry>> entries = ParsePackageEntries(bytes, release.size);
      if (!entries) why = "the entries file is malformed";
      return entries;
    }
    if (EndsDownload(got)) break;
  }
  why = "no entries file";
  return std::nullopt;
}

// The upgrade from the installed version that fetches only what changed
// (package_entries.h); a result without staging when it gave up.
DifferentialResult TryDifferential(const InstallContext& context, const ReleaseManifest& release,
                                   const InstallJobServices& services, InstallReportSink& sink) {
  DifferentialResult none;
  const SupportLogRef& log = services.log;
  if (release.entriesSha512.empty()) {
    none.why = "the manifest names no entries file";
    return none;
  }
  const std::optional<InstalledFiles> installed = ReadInstalledFiles(context.installDir);
  if (!installed) {
    none.why = "no record of installed files";
    return none;
  }
  const std::optional<std::vector<PackageEntry>> entries = FetchEntries(services, release, none.why);
  if (!entries) return none;
  DifferentialInputs in;
  in.installDir = context.installDir;
  in.packageSize = release.size;
  in.entriesFileSize = release.entriesSize;
  in.entries = &*entries;
  in.installed = &*installed;
  in.scratch = services.packagePath + L".ranges";
  in.cancel = services.cancel;
  in.planned = [&sink, &log](std::uint64_t bytes) {
    LogLine(log, FormatText("upgrade: %llu bytes of changed items to fetch",
                            static_cast<unsigned long long>(bytes)));
    sink.ShowChangesOnlyDownload(true);
  };
  const FetchProgress progress = [&sink](std::int64_t total, std::int64_t received, double speed) {
    sink.ShowDownloadProgress(DownloadProgressValue(total, received), total, received, speed);
    return true;
  };
  in.fetch = [&services, &release, &progress, &log](const std::vector<ByteSpan>& spans,
                                                     const std::wstring& target) {
    std::vector<std::string> routes{std::string()};
    routes.insert(routes.end(), services.resolvers.begin(), services.resolvers.end());
    SpanFetch fetched;
    for (const std::string& resolver : routes) {
      fetched = services.fetcher->FetchSpans(spans, release.size, resolver, target, progress);
      LogLine(log, FormatText("ranges attempt, resolver %s: %d ranges, ",
                              resolver.empty() ? "system" : resolver.c_str(),
                              static_cast<int>(spans.size())) +
                       (fetched.ok ? std::string("fetched") : fetched.why));
      if (fetched.ok || fetched.cancelled || fetched.refused) break;
    }
    return fetched;
  };
  return StageDifferential(in);
}

// Why no usable package is there after the attempts.
InstallFailure DownloadFailure(const Download& d, const std::wstring& package) {
  if (QueryFileSize(package) >= 0) return {InstallFailureReason::kPackageUnusable, {}};
  return NothingFetched(d.last, d.proxyRefused, package);
}

// Items whose bytes are wrong say the package is bad; items that could not
// be put on disk say the disk or the folder is.
bool IsWriteError(ItemError error) {
  switch (error) {
    case ItemError::kFolderFailed:
    case ItemError::kFolderInTheWay:
    case ItemError::kThroughLink:
    case ItemError::kCreateFailed:
    case ItemError::kWriteFailed:
    case ItemError::kDiskFull:
      return true;
    case ItemError::kNone:
    case ItemError::kDamagedEntry:
    case ItemError::kUnsupportedMethod:
    case ItemError::kEncrypted:
    case ItemError::kOverlapping:
    case ItemError::kReadFailed:
    case ItemError::kSizeMismatch:
    case ItemError::kChecksumFailed:
      return false;
  }
  return false;
}

// The room the package needs against what the install folder's volume
// has now.
InstallFailure DiskFull(std::uint64_t needed, const std::wstring& folder) {
  InstallFailure failure{InstallFailureReason::kDiskFull, {}};
  failure.neededBytes = needed;
  QueryFreeSpace(folder, &failure.availableBytes);
  return failure;
}

std::uint64_t PackageRoom(const std::wstring& package) {
  std::unique_ptr<ZipReader> reader = ZipReader::Open(package);
  return reader ? RoomNeeded(reader->DeclaredTotal(), reader->ItemCount()) : 0;
}

// `staged`: the folder the items went to, which the failures name
// relative to; the user is shown them in the install folder.
InstallFailure ExtractionFailure(const ExtractResult& extracted, const std::wstring& installDir,
                                 const std::wstring& staged) {
  if (!extracted.archiveOpened) return {InstallFailureReason::kPackageUnusable, {}};
  if (extracted.noRoom) {
    InstallFailure failure{InstallFailureReason::kDiskFull, {}};
    failure.neededBytes = extracted.roomNeeded;
    failure.availableBytes = extracted.roomAvailable;
    return failure;
  }
  for (const ItemFailure& failure : extracted.failures) {
    if (failure.reason == ItemError::kDiskFull) {
      return DiskFull(RoomNeeded(extracted.uncompressedBytes, extracted.itemCount), staged);
    }
  }
  for (const ItemFailure& failure : extracted.failures) {
    if (!IsWriteError(failure.reason)) return {InstallFailureReason::kPackageUnusable, {}};
  }
  return {InstallFailureReason::kWriteFailed, installDir + extracted.failures.front().item};
}

void ReportFailure(const InstallContext& context, InstallReportSink& sink, StatReporter& stats,
                   const InstallFailure& failure) {
  stats.Send(context, "error");
  sink.ShowInstallFailed(failure);
}

bool Cancelled(const InstallJobServices& services) {
  return services.cancel && services.cancel->IsCancelled();
}

const char* ItemErrorText(ItemError error) {
  switch (error) {
    case ItemError::kNone: return "written";
    case ItemError::kDamagedEntry: return "damaged entry";
    case ItemError::kUnsupportedMethod: return "unsupported method";
    case ItemError::kEncrypted: return "encrypted";
    case ItemError::kOverlapping: return "overlapping data";
    case ItemError::kFolderFailed: return "folder not created";
    case ItemError::kFolderInTheWay: return "a folder in the way";
    case ItemError::kThroughLink: return "through a link";
    case ItemError::kCreateFailed: return "file not created";
    case ItemError::kReadFailed: return "data unreadable";
    case ItemError::kWriteFailed: return "write failed";
    case ItemError::kDiskFull: return "disk full";
    case ItemError::kSizeMismatch: return "size mismatch";
    case ItemError::kChecksumFailed: return "checksum mismatch";
  }
  return "unknown";
}

std::string DescribeExtraction(const ExtractResult& result) {
  if (!result.archiveOpened) return "extraction: the package is not an archive";
  std::string text = FormatText("extraction: %lld items, %llu bytes uncompressed, %d failed",
                                static_cast<long long>(result.itemCount),
                                static_cast<unsigned long long>(result.uncompressedBytes),
                                static_cast<int>(result.failures.size()));
  for (const ItemFailure& failure : result.failures) {
    text += " [" + WideToUtf8(failure.item) + ": " + ItemErrorText(failure.reason) + "]";
  }
  return text;
}

// A path the stream names (this system's separators) as the record keeps
// it: '/' between parts, no trailing separator.
std::wstring RecordPathOf(std::wstring name) {
  for (wchar_t& c : name) {
    if (c == kPathSeparatorChar) c = L'/';
  }
  while (!name.empty() && name.back() == L'/') name.pop_back();
  return name;
}

// What the stream achieved, in the terms of an extraction after the
// download, so both end in the same checks, failures and commit.
ExtractResult StreamedExtraction(const ZipStreamResult& streamed, const std::wstring& package,
                                 const std::wstring& staged) {
  ExtractResult result;
  result.archiveOpened = streamed.archiveOpened;
  result.itemCount = streamed.itemCount;
  result.uncompressedBytes = streamed.uncompressedBytes;
  result.failures = streamed.failures;
  result.cancelled = streamed.state == ZipStreamState::kCancelled;
  for (const StreamedFile& file : streamed.files) {
    result.written.files.push_back({RecordPathOf(file.name), file.size, file.crc});
  }
  for (const std::wstring& folder : streamed.folders) result.written.folders.push_back(RecordPathOf(folder));
  if (streamed.state != ZipStreamState::kExtracted && result.itemCount == 0) {
    // A stream that stopped early never read the directory; the room a
    // disk-full failure names is the complete package's.
    if (std::unique_ptr<ZipReader> reader = ZipReader::Open(package)) {
      result.itemCount = reader->ItemCount();
      result.uncompressedBytes = reader->DeclaredTotal();
    }
  }
  if (streamed.roomExceeded) {
    result.noRoom = true;
    result.roomNeeded = RoomNeeded(result.uncompressedBytes, result.itemCount);
    QueryFreeSpace(staged, &result.roomAvailable);
  }
  return result;
}

const char* StreamStateName(ZipStreamState state) {
  switch (state) {
    case ZipStreamState::kStreaming: return "streaming";
    case ZipStreamState::kItemsDone: return "items done";
    case ZipStreamState::kExtracted: return "extracted";
    case ZipStreamState::kFallBack: return "fall back";
    case ZipStreamState::kFailed: return "failed";
    case ZipStreamState::kCancelled: return "cancelled";
  }
  return "unknown";
}

// Starts the installed product as the desktop user, unless the run was
// told not to (an unattended one without --launch).
void LaunchProduct(const InstallContext& context, InstallJobServices& services) {
  const std::wstring program = context.installDir + MainExecutableName(context.osBits).wide;
  if (!services.launchProduct) {
    LogLine(services.log, "launch " + WideToUtf8(program) + ": not asked for");
    return;
  }
  const bool started = services.steps.launch(program, context.installDir);
  LogLine(services.log, "launch " + WideToUtf8(program) + (started ? ": started" : ": not started"));
}

// `path` (with or without its trailing separator) as the system resolves
// it and compares names, ending in one separator.
std::wstring ComparableFolder(std::wstring path) {
  while (path.size() > 1 && IsPathSeparator(path.back())) path.pop_back();
  path = FoldNameCase(ResolveExistingPart(path));
  if (path.empty() || !IsPathSeparator(path.back())) path += kPathSeparator;
  return path;
}

// True when one folder is the other or lies inside it: a copy there shares
// names with the new one, and removing it by its record could take the
// new installation's files.
bool FoldersOverlap(const std::wstring& a, const std::wstring& b) {
  const std::wstring x = ComparableFolder(a);
  const std::wstring y = ComparableFolder(b);
  return x.compare(0, y.size(), y) == 0 || y.compare(0, x.size(), x) == 0;
}

// The new installation is committed and registered: an earlier copy in
// another folder goes by its record, so no orphan is left without an
// uninstall entry. Whatever stays is logged; the new installation stands.
void RemoveEarlierCopy(const InstallContext& context, const InstallJobServices& services) {
  const std::wstring& earlier = services.previousInstallDir;
  if (earlier.empty() || !services.steps.removeInstallation) return;
  if (FoldersOverlap(earlier, context.installDir)) {
    if (!SamePath(earlier, context.installDir)) {
      LogLine(services.log, "move: the earlier installation in " + WideToUtf8(earlier) +
                                " shares its folder with the new one; left in place");
    }
    return;
  }
  const RemovalResult removed = services.steps.removeInstallation(earlier);
  std::string line = "move: the earlier installation in " + WideToUtf8(earlier) +
                     (removed.hadRecord ? " removed by its record" : " removed (no record)");
  if (!removed.kept.empty()) line += FormatText(", %d listed files kept", static_cast<int>(removed.kept.size()));
  for (const std::wstring& kept : removed.kept) line += " " + WideToUtf8(kept);
  if (!removed.foldersLeft.empty()) {
    line += FormatText(", %d folders left", static_cast<int>(removed.foldersLeft.size()));
  }
  line += removed.folderRemoved ? ", its folder gone" : ", its folder stays";
  LogLine(services.log, line);
}

// The release is installed and whole: as after an install, the product is
// started and the finish page shown, and nothing else happens.
InstallOutcome FinishAlreadyCurrent(const InstallContext& context, InstallReportSink& sink,
                                    InstallJobServices& services) {
  if (Cancelled(services)) return InstallOutcome::kCancelled;
  sink.ShowProgress(kLaunchProgress);
  LaunchProduct(context, services);
  sink.ShowFinishPage();
  services.stats->Send(context, "succeed");
  sink.MarkInstallFinished();
  return InstallOutcome::kAlreadyCurrent;
}

}  // namespace

double DownloadProgressValue(std::int64_t total, std::int64_t received) {
  if (total == 0 || received == 0) return -1;
  double value = static_cast<double>(received) / static_cast<double>(total) * 50;
  return value < 2 ? 2 : value;
}

int ExtractionProgressValue(std::int64_t index, std::int64_t count) {
  return static_cast<int>(static_cast<double>(index) / static_cast<double>(count) * 45 + 50);
}

InstallOutcome RunInstallJob(InstallContext context, InstallReportSink& sink,
                             InstallJobServices& services) {
  const InstallSteps& steps = services.steps;
  const std::wstring& package = services.packagePath;
  const SupportLogRef& log = services.log;
  LogLine(log, "install job: folder " + WideToUtf8(context.installDir) + ", package file " +
                   WideToUtf8(package));

  // An earlier run killed in the middle left its staging folder: its
  // commit is finished or undone before anything else, so the folder
  // holds one whole version again.
  const Recovery recovery = RecoverEarlierRuns(
      context.installDir, package.empty() ? QueryTempDirectory() : DirectoryPart(package));
  for (const std::string& line : recovery.lines) LogLine(log, line);
  // Until that commit is undone, the install folder may hold parts of two
  // versions: a commit over it would bury the old version's backups.
  if (recovery.unsettled) {
    LogLine(log, "result: an earlier install could not be undone yet; nothing changed");
    if (Cancelled(services)) return InstallOutcome::kCancelled;
    ReportFailure(context, sink, *services.stats, {InstallFailureReason::kWriteFailed, context.installDir});
    return InstallOutcome::kPackageNotInstalled;
  }

  // Without a private folder there is nowhere safe to put the package: no
  // current-folder or shared-folder fallback.
  if (package.empty()) {
    LogLine(log, "download: no private folder for the package");
    if (Cancelled(services)) return InstallOutcome::kCancelled;
    ReportFailure(context, sink, *services.stats,
                  {InstallFailureReason::kWriteFailed, QueryTempDirectory()});
    return InstallOutcome::kNoPackage;
  }

  // With a key, the publisher's manifest says which release this is before
  // anything is fetched: an installed release that is current or newer
  // needs no package at all.
  std::optional<ReleaseManifest> release;
  if (services.packageKey) {
    bool cancelled = false;
    InstallFailure failure;
    release = FetchRelease(services, cancelled, failure);
    if (cancelled || Cancelled(services)) return InstallOutcome::kCancelled;
    if (!release) {
      LogLine(log, failure.rejection != PackageRejection::kNone
                       ? std::string("result: no release manifest of the publisher's (") +
                             PackageRejectionName(failure.rejection) + "); nothing changed"
                       : std::string("result: the release manifest could not be fetched, ") +
                             InstallFailureName(failure.reason) + "; nothing changed");
      ReportFailure(context, sink, *services.stats, failure);
      return InstallOutcome::kNoPackage;
    }
    const std::string installed =
        steps.installedVersion ? steps.installedVersion(context) : std::string();
    const int order = IsReleaseVersion(installed)
                          ? CompareReleaseVersions(release->version, installed)
                          : 1;  // none (or none we can read): install
    LogLine(log, "installed version: " + (installed.empty() ? std::string("none") : installed));
    if (order < 0 && !services.allowDowngrade) {
      LogLine(log, "result: refused: version " + installed + " is installed, newer than " +
                       release->version);
      InstallFailure failure{InstallFailureReason::kNewerInstalled, {}};
      failure.version = installed;
      ReportFailure(context, sink, *services.stats, failure);
      return InstallOutcome::kNewerInstalled;
    }
    // A release older than the installer itself is one a mirror kept or
    // replayed: neither a fresh install nor "already current" takes it.
    if (!services.allowDowngrade && IsReleaseVersion(services.releaseFloor) &&
        CompareReleaseVersions(release->version, services.releaseFloor) < 0) {
      LogLine(log, "result: refused: release " + release->version +
                       " is older than this installer's version " + services.releaseFloor);
      InstallFailure failure = Rejected(PackageRejection::kBelowFloor, release->version);
      failure.version = services.releaseFloor;
      ReportFailure(context, sink, *services.stats, failure);
      return InstallOutcome::kNoPackage;
    }
    if (order == 0 && steps.installedFilesIntact && steps.installedFilesIntact(context.installDir)) {
      LogLine(log, "result: version " + installed + " is installed and whole; nothing fetched");
      return FinishAlreadyCurrent(context, sink, services);
    }
    LogLine(log, std::string(order == 0 ? "repair" : order < 0 ? "downgrade" : "install") +
                     " of version " + release->version);
    context.productVersion = release->version;
  }

  // An upgrade stages what it can from the installed files and fetches
  // only the items that changed; the commit below is the same either way.
  std::unique_ptr<PackageStream> stream;
  std::unique_ptr<StagingArea> staging;
  std::optional<ExtractResult> extracted;
  if (release) {
    DifferentialResult differential = TryDifferential(context, *release, services, sink);
    if (differential.cancelled || Cancelled(services)) {
      LogLine(log, "result: cancelled before the commit; nothing changed");
      return InstallOutcome::kCancelled;
    }
    if (differential.staging) {
      const std::uint64_t fetched = differential.fetchedBytes + release->entriesSize;
      LogLine(log, FormatText("upgrade: differential, %lld files kept, %lld items fetched, "
                              "%llu of %llu bytes fetched, %llu bytes saved",
                              static_cast<long long>(differential.keptFiles),
                              static_cast<long long>(differential.fetchedItems),
                              static_cast<unsigned long long>(fetched),
                              static_cast<unsigned long long>(release->size),
                              static_cast<unsigned long long>(
                                  release->size > fetched ? release->size - fetched : 0)));
      staging = std::move(differential.staging);
      extracted = std::move(differential.extracted);
      LogLine(log, "staging in " + WideToUtf8(staging->root()));
      sink.ShowProgress(ExtractionProgressValue(extracted->itemCount, extracted->itemCount + 1));
      LogLine(log, DescribeExtraction(*extracted));
    } else {
      LogLine(log, "upgrade: full package (" + differential.why + ")");
      if (differential.planned) sink.ShowChangesOnlyDownload(false);
    }
  }
  if (!extracted) {
    // Where the fetcher lets a reader follow its partial file, the items are
    // extracted into the staging folder while the package arrives.
    const std::wstring partFile = services.fetcher->partialFile();
    if (!partFile.empty() && !Cancelled(services)) {
      stream = PackageStream::Start(context.installDir, partFile, services.cancel,
                                    services.packageKey.has_value());
      LogLine(log, stream ? "streaming into " + WideToUtf8(stream->staging().root())
                          : std::string("streaming: no staging folder yet; extraction after the download"));
    }
    DownloadWritten written;
    if (stream) {
      written = [&stream](std::int64_t bytes, bool startedOver) { stream->OnWritten(bytes, startedOver); };
    }
    Download download =
        DownloadPackage(*services.fetcher, services.resolvers, package, sink, log, written);
    if (download.cancelled || Cancelled(services)) {
      RemoveFile(package);
      return InstallOutcome::kCancelled;
    }
    if (!download.good) {
      InstallFailure failure = DownloadFailure(download, package);
      LogLine(log, std::string("result: no usable package after every attempt, ") +
                       InstallFailureName(failure.reason));
      RemoveFile(package);  // too small to be a package: not worth keeping
      ReportFailure(context, sink, *services.stats, failure);
      return InstallOutcome::kNoPackage;
    }

    // From here on the package is one file nobody else can write, rename or
    // replace until it is removed: what is hashed is what is extracted.
    PackageHold held(package);
    if (!held.held()) {
      LogLine(log, "result: the package could not be held for reading");
      held.Remove();
      ReportFailure(context, sink, *services.stats, {InstallFailureReason::kPackageUnusable, {}});
      return InstallOutcome::kNoPackage;
    }

    // The stream reads what it had not read yet and checks the directory
    // against every item it wrote; an archive it cannot follow is extracted
    // from the complete file below, as without a stream.
    std::string digest;
    if (stream) {
      sink.ShowProgress(ExtractionProgressValue(0, 1));
      const std::int64_t length = QueryFileSize(package);
      const std::int64_t early = stream->consumed();
      ZipStreamResult streamed = stream->Finish(package, length);
      LogLine(log, std::string("streaming: ") + StreamStateName(streamed.state) +
                       FormatText(", %lld of %lld bytes handled before the download ended",
                                  static_cast<long long>(early), static_cast<long long>(length)) +
                       (streamed.detail.empty() ? "" : ", " + streamed.detail));
      staging = stream->TakeStaging();
      if (streamed.state != ZipStreamState::kFallBack) {
        extracted = StreamedExtraction(streamed, package, staging->filesDir());
        digest = std::move(streamed.sha512);
      }
      // A stream that extracted everything stays until the commit, so that
      // its last flush runs beside the checks; any other removes its files
      // now, before an extraction from the complete file writes them anew.
      if (streamed.state != ZipStreamState::kExtracted) stream.reset();
    }

    // A package that is not the one the manifest describes is never
    // committed (nor opened, when it was not streamed): what was streamed is
    // the very bytes hashed.
    if (release) {
      const bool matches = PackageMatches(
          *release, package, extracted && extracted->Succeeded() ? &digest : nullptr, log);
      if (Cancelled(services)) {
        held.Remove();
        return InstallOutcome::kCancelled;
      }
      if (!matches) {
        LogLine(log, "result: the package is not the release's");
        held.Remove();
        ReportFailure(context, sink, *services.stats, Rejected(PackageRejection::kWrongPackage));
        return InstallOutcome::kNoPackage;
      }
    }

    // The items go to a staging folder beside the install folder; nothing in
    // the install folder changes until all of them are there and checked.
    bool stagingDiskFull = false;
    if (!staging) staging = StagingArea::Create(context.installDir, &stagingDiskFull);
    if (!staging) {
      LogLine(log, "staging: no folder could be made beside the install folder");
      InstallFailure failure =
          stagingDiskFull ? DiskFull(PackageRoom(package), context.installDir)
                          : InstallFailure{InstallFailureReason::kWriteFailed,
                                           DirectoryPart(context.installDir.substr(
                                               0, context.installDir.size() - 1))};
      held.Remove();
      ReportFailure(context, sink, *services.stats, failure);
      return InstallOutcome::kPackageNotInstalled;
    }
    LogLine(log, "staging in " + WideToUtf8(staging->root()));
    const std::wstring staged = staging->filesDir();
    if (!extracted) {
      extracted = steps.extract(package, staged,
                                [&sink, &services](std::int64_t index, std::int64_t count) {
                                  sink.ShowProgress(ExtractionProgressValue(index, count));
                                  return !Cancelled(services);
                                });
    } else if (extracted->Succeeded() && extracted->itemCount > 0) {
      sink.ShowProgress(ExtractionProgressValue(extracted->itemCount - 1, extracted->itemCount));
    }
    held.Remove();  // whatever the extraction achieved
    LogLine(log, DescribeExtraction(*extracted));
  }
  const std::wstring staged = staging->filesDir();
  // A quit before the commit changes nothing: the staging folder goes.
  if (extracted->cancelled || Cancelled(services)) {
    LogLine(log, "result: cancelled before the commit; nothing changed");
    return InstallOutcome::kCancelled;
  }
  if (!extracted->Succeeded()) {
    // A package that is not an archive, or items that could not be
    // written, leave the installed version as it was.
    LogLine(log, "result: the package could not be installed");
    ReportFailure(context, sink, *services.stats,
                  ExtractionFailure(*extracted, context.installDir, staged));
    return InstallOutcome::kPackageNotInstalled;
  }
  // What the staging folder holds must be what the archive declared.
  for (const InstalledFile& file : extracted->written.files) {
    const std::wstring rel = NativeRelativePath(file.path);
    if (QueryFileSize(staged + rel) != static_cast<std::int64_t>(file.size)) {
      LogLine(log, "result: the staged " + WideToUtf8(rel) + " is not the archive's");
      ReportFailure(context, sink, *services.stats,
                    {InstallFailureReason::kWriteFailed, context.installDir + rel});
      return InstallOutcome::kPackageNotInstalled;
    }
  }

  // From here on a quit lets the commit, the registration and the
  // post-install actions finish, so the product is whole and can be
  // uninstalled; it only starts nothing and shows nothing.
  stream.reset();  // waits for the stream's last flush, if still running
  const std::optional<InstalledFiles> previous = ReadInstalledFiles(context.installDir);
  const CommitResult commit =
      CommitStaged(*staging, extracted->written, previous, services.commitFault);
  if (commit.abandoned) {
    staging->Abandon();
    return InstallOutcome::kCancelled;
  }
  for (const std::wstring& line : commit.ignored) {
    LogLine(log, "commit: the record's " + WideToUtf8(line) +
                     " does not lead down plain folders of the install folder; ignored");
  }
  if (!commit.committed) {
    LogLine(log, FormatText("commit: failed after %d steps at ", commit.steps) +
                     WideToUtf8(commit.item) + ": " + ItemErrorText(commit.error) +
                     (commit.undoUnfinished
                          ? "; the installed version cannot be put back yet, " + WideToUtf8(staging->root()) +
                                " stays for the next run"
                          : std::string("; the installed version is back")));
    ReportFailure(context, sink, *services.stats,
                  commit.error == ItemError::kDiskFull
                      ? DiskFull(RoomNeeded(extracted->uncompressedBytes, extracted->itemCount),
                                 staging->root())
                      : InstallFailure{InstallFailureReason::kWriteFailed, commit.item});
    return InstallOutcome::kPackageNotInstalled;
  }
  LogLine(log, FormatText("commit: %d steps, %d files", commit.steps,
                          static_cast<int>(extracted->written.files.size())));

  steps.writeUninstallEntry(context, extracted->uncompressedBytes);
  steps.writeInstallRecord(context);
  LogLine(log, "registration: uninstall entry and install record written");
  sink.ShowProgress(kRegisteredProgress);
  steps.createShortcuts(context);
  steps.runPostInstallActions(context);
  LogLine(log, "shortcuts and post-install actions done");
  sink.ShowProgress(kLaunchProgress);
  const bool quit = Cancelled(services);
  if (!quit) {
    LaunchProduct(context, services);
    sink.ShowFinishPage();
  }
  services.stats->Send(context, "succeed");
  if (!quit) sink.MarkInstallFinished();
  // The previous version's files go last, out of the way of the result.
  FinishCommit(staging->root(), context.installDir, DirectoryPart(package));
  staging->Abandon();  // finished: nothing of it is left to remove
  RemoveEarlierCopy(context, services);
  LogLine(log, quit ? "result: installed; the quit started nothing" : "result: installed");
  return InstallOutcome::kSucceeded;
}
