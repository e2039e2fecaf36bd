#include "install/job_acquire.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "install/archive/zip_stream.h"
#include "install/files/installed_files.h"
#include "install/install_report.h"
#include "install/job_failures.h"
#include "install/job_fallback.h"
#include "install/package/package_entries.h"
#include "sys/files.h"
#include "sys/text.h"

namespace {

// The entries file the manifest names, fetched the way the manifest was
// (every route) and checked against it; unset when none came or it is not
// the one the manifest names, with `why`.
std::optional<std::vector<PackageEntry>> FetchEntries(const InstallJobServices& services,
                                                      const ReleaseManifest& release, std::string& why) {
  for (const std::string& resolver : FallbackRoutes(services.resolvers)) {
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
    if (EndsAttempts(got)) break;
  }
  why = "no entries file";
  return std::nullopt;
}

// The upgrade from the installed version that fetches only what changed
// (package_entries.h); a result without staging when it gave up.
DifferentialResult TryDifferential(const JobRun& run, const ReleaseManifest& release) {
  DifferentialResult none;
  const InstallJobServices& services = run.services;
  const SupportLogRef& log = services.log;
  InstallReportSink& sink = run.sink;
  if (release.entriesSha512.empty()) {
    none.why = "the manifest names no entries file";
    return none;
  }
  const std::optional<InstalledFiles> installed = ReadInstalledFiles(run.context.installDir);
  if (!installed) {
    none.why = "no record of installed files";
    return none;
  }
  const std::optional<std::vector<PackageEntry>> entries = FetchEntries(services, release, none.why);
  if (!entries) return none;
  DifferentialInputs in;
  in.installDir = run.context.installDir;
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
  const FetchProgress progress = ReportDownload(sink);
  in.fetch = [&services, &release, &progress, &log](const std::vector<ByteSpan>& spans,
                                                    const std::wstring& target) {
    SpanFetch fetched;
    for (const std::string& resolver : FallbackRoutes(services.resolvers)) {
      fetched = services.fetcher->FetchSpans(spans, release.size, resolver, target, progress);
      LogLine(log, FormatText("ranges attempt, resolver %s: %d ranges, ", RouteName(resolver),
                              static_cast<int>(spans.size())) +
                       (fetched.ok ? std::string("fetched") : fetched.why));
      if (fetched.ok || fetched.cancelled || fetched.refused) break;
    }
    return fetched;
  };
  return StageDifferential(in);
}

// Changes only: true when the staging folder holds the new version (or the
// job ends), false when the whole package is to follow.
bool AcquireChanges(JobRun& run, const ReleaseManifest& release, Acquired& got) {
  DifferentialResult differential = TryDifferential(run, release);
  if (differential.cancelled || run.Cancelled()) {
    run.Log("result: cancelled before the commit; nothing changed");
    got.stop = StopCancelled();
    return true;
  }
  if (!differential.staging) {
    run.Log("upgrade: full package (" + differential.why + ")");
    if (differential.planned) run.sink.ShowChangesOnlyDownload(false);
    return false;
  }
  const std::uint64_t fetched = differential.fetchedBytes + release.entriesSize;
  run.Log(FormatText(
      "upgrade: differential, %lld files kept, %lld items fetched, "
      "%llu of %llu bytes fetched, %llu bytes saved",
      static_cast<long long>(differential.keptFiles), static_cast<long long>(differential.fetchedItems),
      static_cast<unsigned long long>(fetched), static_cast<unsigned long long>(release.size),
      static_cast<unsigned long long>(release.size > fetched ? release.size - fetched : 0)));
  got.staging = std::move(differential.staging);
  got.extracted = std::move(differential.extracted);
  run.Log("staging in " + WideToUtf8(got.staging->root()));
  run.sink.ShowProgress(ExtractionProgressValue(got.extracted->itemCount, got.extracted->itemCount + 1));
  run.Log(DescribeExtraction(*got.extracted));
  return true;
}

// The stream reads what it had not read yet and checks the directory
// against every item it wrote; an archive it cannot follow is left to be
// extracted from the complete file, as without a stream.
void FinishStream(JobRun& run, Acquired& got) {
  const std::wstring& package = run.services.packagePath;
  run.sink.ShowProgress(ExtractionProgressValue(0, 1));
  const std::int64_t length = QueryFileSize(package);
  const std::int64_t early = got.stream->consumed();
  ZipStreamResult streamed = got.stream->Finish(package, length);
  run.Log(std::string("streaming: ") + ZipStreamStateName(streamed.state) +
          FormatText(", %lld of %lld bytes handled before the download ended", static_cast<long long>(early),
                     static_cast<long long>(length)) +
          (streamed.detail.empty() ? "" : ", " + streamed.detail));
  got.staging = got.stream->TakeStaging();
  if (streamed.state != ZipStreamState::kFallBack) {
    got.digest = std::move(streamed.sha512);
    got.extracted = std::move(static_cast<ExtractResult&>(streamed));
  }
  // A stream that extracted everything stays until the commit; any other
  // removes its files now, before an extraction from the complete file
  // writes them anew.
  if (streamed.state != ZipStreamState::kExtracted) got.stream.reset();
}

// The whole package, streamed into the staging folder where the fetcher
// allows it.
void AcquirePackage(JobRun& run, Acquired& got) {
  const InstallJobServices& services = run.services;
  const std::wstring& package = services.packagePath;
  const std::wstring partFile = services.fetcher->partialFile();
  if (!partFile.empty() && !run.Cancelled()) {
    got.stream = PackageStream::Start(run.context.installDir, partFile, services.cancel,
                                      services.packageKey.has_value());
    run.Log(got.stream ? "streaming into " + WideToUtf8(got.stream->staging().root())
                       : std::string("streaming: no staging folder yet; extraction after the download"));
  }
  DownloadWritten written;
  if (PackageStream* stream = got.stream.get()) {
    written = [stream](std::int64_t bytes, bool startedOver) { stream->OnWritten(bytes, startedOver); };
  }
  const PackageDownload download =
      DownloadPackage(*services.fetcher, services.resolvers, package, run.sink, services.log, written);
  if (download.cancelled || run.Cancelled()) {
    RemoveFile(package);
    got.stop = StopCancelled();
    return;
  }
  if (!download.good) {
    const InstallFailure failure =
        DownloadFailure(QueryFileSize(package) >= 0, download.last, download.proxyRefused, package);
    run.Log(std::string("result: no usable package after every attempt, ") +
            InstallFailureName(failure.reason));
    RemoveFile(package);  // too small to be a package: not worth keeping
    got.stop = StopFailed(InstallOutcome::kNoPackage, failure);
    return;
  }
  got.package = std::make_unique<PackageHold>(package);
  if (!got.package->held()) {
    run.Log("result: the package could not be held for reading");
    got.package->Remove();
    got.stop = StopFailed(InstallOutcome::kNoPackage, Unusable());
    return;
  }
  if (got.stream) FinishStream(run, got);
}

}  // namespace

Acquired Acquire(JobRun& run, const Plan& plan) {
  Acquired got;
  // An upgrade stages what it can from the installed files and fetches
  // only the items that changed; the commit is the same either way.
  if (plan.release && AcquireChanges(run, *plan.release, got)) return got;
  AcquirePackage(run, got);
  return got;
}
