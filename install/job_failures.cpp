#include "install/job_failures.h"

#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>

#include "install/zip_reader.h"
#include "sys/os.h"
#include "sys/path.h"
#include "sys/text.h"

namespace {

struct ItemErrorRow {
  ItemError error;
  const char* text;  // for the support log
  bool writeError;   // the disk or the folder is to blame, not the package
};

// One row per error, in the enum's order (checked below): a new error goes
// at the enum's end and gets its row here.
constexpr ItemErrorRow kItemErrors[] = {
    {ItemError::kNone, "written", false},
    {ItemError::kDamagedEntry, "damaged entry", false},
    {ItemError::kUnsupportedMethod, "unsupported method", false},
    {ItemError::kEncrypted, "encrypted", false},
    {ItemError::kOverlapping, "overlapping data", false},
    {ItemError::kFolderFailed, "folder not created", true},
    {ItemError::kFolderInTheWay, "a folder in the way", true},
    {ItemError::kThroughLink, "through a link", true},
    {ItemError::kCreateFailed, "file not created", true},
    {ItemError::kReadFailed, "data unreadable", false},
    {ItemError::kWriteFailed, "write failed", true},
    {ItemError::kDiskFull, "disk full", true},
    {ItemError::kSizeMismatch, "size mismatch", false},
    {ItemError::kChecksumFailed, "checksum mismatch", false},
};

struct ManifestCheckRow {
  ManifestCheck check;
  PackageRejection rejection;
};

constexpr ManifestCheckRow kManifestChecks[] = {
    {ManifestCheck::kValid, PackageRejection::kNone},
    {ManifestCheck::kMalformedSignature, PackageRejection::kMalformedSignature},
    {ManifestCheck::kBadSignature, PackageRejection::kBadSignature},
    {ManifestCheck::kMalformed, PackageRejection::kMalformedManifest},
    {ManifestCheck::kOtherProduct, PackageRejection::kOtherProduct},
    {ManifestCheck::kNoPlatform, PackageRejection::kNoPlatform},
    {ManifestCheck::kOtherPlatform, PackageRejection::kOtherPlatform},
    {ManifestCheck::kStale, PackageRejection::kStale},
};

// Row i is the enumerator of value i, so a lookup is an index.
template <typename Row, std::size_t N, typename Key>
constexpr bool InEnumOrder(const Row (&rows)[N], Key Row::*key) {
  for (std::size_t i = 0; i < N; ++i) {
    if (static_cast<std::size_t>(rows[i].*key) != i) return false;
  }
  return true;
}
static_assert(InEnumOrder(kItemErrors, &ItemErrorRow::error), "kItemErrors follows ItemError");
static_assert(std::size(kItemErrors) == static_cast<std::size_t>(ItemError::kChecksumFailed) + 1,
              "a row for each ItemError");
static_assert(InEnumOrder(kManifestChecks, &ManifestCheckRow::check),
              "kManifestChecks follows ManifestCheck");
static_assert(std::size(kManifestChecks) == static_cast<std::size_t>(ManifestCheck::kStale) + 1,
              "a row for each ManifestCheck");

const ItemErrorRow* RowOf(ItemError error) {
  const std::size_t at = static_cast<std::size_t>(error);
  return at < std::size(kItemErrors) ? &kItemErrors[at] : nullptr;
}

InstallFailure Failure(InstallFailureReason reason, std::wstring item = {}) {
  InstallFailure failure;
  failure.reason = reason;
  failure.item = std::move(item);
  return failure;
}

std::uint64_t PackageRoom(const std::wstring& package) {
  std::unique_ptr<ZipReader> reader = ZipReader::Open(package);
  return reader ? RoomNeeded(reader->DeclaredTotal(), reader->ItemCount()) : 0;
}

}  // namespace

const char* ItemErrorText(ItemError error) {
  const ItemErrorRow* row = RowOf(error);
  return row ? row->text : "unknown";
}

bool IsWriteError(ItemError error) {
  const ItemErrorRow* row = RowOf(error);
  return row && row->writeError;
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

PackageRejection RejectionOf(ManifestCheck check) {
  const std::size_t at = static_cast<std::size_t>(check);
  return at < std::size(kManifestChecks) ? kManifestChecks[at].rejection : PackageRejection::kBadSignature;
}

InstallFailure Rejected(PackageRejection rejection, std::string detail) {
  InstallFailure failure = Unusable();
  failure.rejection = rejection;
  failure.detail = std::move(detail);
  return failure;
}

InstallFailure Unusable() { return Failure(InstallFailureReason::kPackageUnusable); }

InstallFailure WriteFailed(const std::wstring& item) {
  return Failure(InstallFailureReason::kWriteFailed, item);
}

InstallFailure NewerInstalled(const std::string& installed) {
  InstallFailure failure = Failure(InstallFailureReason::kNewerInstalled);
  failure.version = installed;
  return failure;
}

InstallFailure BelowFloor(const std::string& release, const std::string& floor) {
  InstallFailure failure = Rejected(PackageRejection::kBelowFloor, release);
  failure.version = floor;
  return failure;
}

InstallFailure DiskFull(std::uint64_t needed, const std::wstring& folder) {
  InstallFailure failure = Failure(InstallFailureReason::kDiskFull);
  failure.neededBytes = needed;
  QueryFreeSpace(folder, &failure.availableBytes);
  return failure;
}

InstallFailure NothingFetched(FetchResult last, bool proxyRefused, const std::wstring& item) {
  if (last == FetchResult::kWriteFailed) return WriteFailed(item);
  // The direct attempts after a refusing proxy fail on a network that has
  // no other way out; the proxy is what the user can do something about.
  if (proxyRefused) return Failure(InstallFailureReason::kProxyAuthRequired);
  return Failure(InstallFailureReason::kPackageUnreachable);
}

InstallFailure DownloadFailure(bool packageThere, FetchResult last, bool proxyRefused,
                               const std::wstring& package) {
  if (packageThere) return Unusable();
  return NothingFetched(last, proxyRefused, package);
}

InstallFailure StagingFailure(bool diskFull, const std::wstring& package, const std::wstring& installDir) {
  if (diskFull) return DiskFull(PackageRoom(package), installDir);
  return WriteFailed(DirectoryPart(installDir.substr(0, installDir.size() - 1)));
}

InstallFailure ExtractionFailure(const ExtractResult& extracted, const std::wstring& installDir,
                                 const std::wstring& staged) {
  if (!extracted.archiveOpened) return Unusable();
  if (extracted.noRoom) {
    InstallFailure failure = Failure(InstallFailureReason::kDiskFull);
    failure.neededBytes = extracted.roomNeeded;
    failure.availableBytes = extracted.roomAvailable;
    return failure;
  }
  for (const ItemFailure& failure : extracted.failures) {
    if (failure.reason == ItemError::kDiskFull) {
      return DiskFull(RoomNeeded(extracted.uncompressedBytes, extracted.itemCount), staged);
    }
  }
  // Items whose bytes are wrong say the package is bad; items that could
  // not be put on disk say the disk or the folder is.
  for (const ItemFailure& failure : extracted.failures) {
    if (!IsWriteError(failure.reason)) return Unusable();
  }
  return WriteFailed(installDir + extracted.failures.front().item);
}

InstallFailure CommitFailure(const CommitResult& commit, const ExtractResult& extracted,
                             const std::wstring& stagingRoot) {
  if (commit.error == ItemError::kDiskFull) {
    return DiskFull(RoomNeeded(extracted.uncompressedBytes, extracted.itemCount), stagingRoot);
  }
  return WriteFailed(commit.item);
}
