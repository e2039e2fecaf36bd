#include "install/job_failures.h"

#include <memory>
#include <utility>

#include "install/archive/zip_reader.h"
#include "sys/os.h"
#include "sys/path.h"
#include "sys/text.h"

namespace {

// What an item's error means: its word in the support log, and whether the
// disk or the folder is to blame rather than the package.
struct ItemErrorRow {
  const char* text;
  bool writeError;
};

// The table, one row per error. It is a switch without a default, so the
// compiler names an error added without a row.
ItemErrorRow RowOf(ItemError error) {
  switch (error) {
    case ItemError::kNone: return {"written", false};
    case ItemError::kDamagedEntry: return {"damaged entry", false};
    case ItemError::kUnsupportedMethod: return {"unsupported method", false};
    case ItemError::kEncrypted: return {"encrypted", false};
    case ItemError::kOverlapping: return {"overlapping data", false};
    case ItemError::kFolderFailed: return {"folder not created", true};
    case ItemError::kFolderInTheWay: return {"a folder in the way", true};
    case ItemError::kThroughLink: return {"through a link", true};
    case ItemError::kCreateFailed: return {"file not created", true};
    case ItemError::kReadFailed: return {"data unreadable", false};
    case ItemError::kWriteFailed: return {"write failed", true};
    case ItemError::kDiskFull: return {"disk full", true};
    case ItemError::kSizeMismatch: return {"size mismatch", false};
    case ItemError::kChecksumFailed: return {"checksum mismatch", false};
  }
  return {"unknown", false};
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

const char* ItemErrorText(ItemError error) { return RowOf(error).text; }

bool IsWriteError(ItemError error) { return RowOf(error).writeError; }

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

// A table in the same form: one row per check.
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
