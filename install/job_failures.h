// How what went wrong in a phase of the install job becomes the
// InstallFailure the window shows: the one place that decides the reason
// for an item's error, a manifest's check, the attempts of a fetch, an
// extraction, a staging folder and a commit. The phases build their
// failures only through these.
//
// Pure, except where told (the room a volume has, the package's
// directory); any thread.
#pragma once

#include <cstdint>
#include <string>

#include "install/archive/extract_package.h"
#include "install/archive/item_error.h"
#include "install/install_failure.h"
#include "install/package/release_manifest.h"
#include "install/package_fetcher.h"
#include "install/transaction/commit.h"

// The support log's word for an item's error ("written", "disk full", ...).
const char* ItemErrorText(ItemError error);
// True when the error blames the disk or the folder (a write error) rather
// than the package's bytes.
bool IsWriteError(ItemError error);
// The support log's line for an extraction: its items, bytes and each
// failure in those words.
std::string DescribeExtraction(const ExtractResult& result);

// The refusal a manifest check stands for (kNone for kValid).
PackageRejection RejectionOf(ManifestCheck check);

// The package, or a file beside it, did not verify: package unusable with
// `rejection`, `detail` what the refused file said.
InstallFailure Rejected(PackageRejection rejection, std::string detail = {});
// What arrived is no package (too small, not an archive, not to be held).
InstallFailure Unusable();
// `item` (a file or folder) could not be written.
InstallFailure WriteFailed(const std::wstring& item);
// The installed version `installed` is newer than the release.
InstallFailure NewerInstalled(const std::string& installed);
// The release `release` is older than this installer's own `floor`.
InstallFailure BelowFloor(const std::string& release, const std::string& floor);
// `needed` bytes against what `folder`'s volume has now (asks the system).
InstallFailure DiskFull(std::uint64_t needed, const std::wstring& folder);

// Why no attempt fetched a file (the package, or one beside it): the
// `last` attempt's result, whether any attempt met a proxy that wanted
// credentials, and `item` the file that could not be written when that
// ended the attempts.
InstallFailure NothingFetched(FetchResult last, bool proxyRefused, const std::wstring& item);
// Why no usable package is there after every attempt: a file that is
// there (`packageThere`) is too small to be one; otherwise as
// NothingFetched.
InstallFailure DownloadFailure(bool packageThere, FetchResult last, bool proxyRefused,
                               const std::wstring& package);

// No staging folder could be made beside `installDir`: the volume is full
// (`diskFull`; the room the package at `package` needs, from its
// directory), or the folder that would hold it is not writable.
InstallFailure StagingFailure(bool diskFull, const std::wstring& package, const std::wstring& installDir);
// An extraction that did not succeed, its failures named in the install
// folder `installDir`; `staged`: the folder the items went to, whose
// volume a full disk is measured on.
InstallFailure ExtractionFailure(const ExtractResult& extracted, const std::wstring& installDir,
                                 const std::wstring& staged);
// A commit that failed (and was undone) of what `extracted` staged in the
// staging folder `stagingRoot`.
InstallFailure CommitFailure(const CommitResult& commit, const ExtractResult& extracted,
                             const std::wstring& stagingRoot);
