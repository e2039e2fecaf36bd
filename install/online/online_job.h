// The install job as the installer runs it: the package comes over HTTP
// (HttpClient) and the funnel events go to the statistics sender. Kept
// apart from install_job.h so the job's rules are tested without a network.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "install/install_job.h"
#include "install/online/download_cache.h"
#include "install/package/package_folder.h"
#include "net/http_client.h"
#include "product/install_context.h"
#include "sys/cancel_flag.h"
#include "sys/support_log.h"

class StatSender;

// The package as far as it has arrived, kept between the attempts of a job
// and between the jobs of one installer window, so that a broken transfer
// and a retry go on where they stopped. Owns the window's private package
// folder (package_folder.h), made on first use; the partial file, the
// package and everything set aside in it go with this object.
//
// With a DownloadCache, what arrived also outlives the run: the first
// transfer starts from the cached part of its URL, and what the part file
// holds when this object goes (the installer closed mid-download, every
// attempt failed) is kept there; a complete package removes the entry.
//
// Thread: used by one job at a time (the jobs run one after another on the
// worker thread); shared so it outlives both the window and the last job.
class PartialPackage {
 public:
  // The folder is made under `tempFolder` for packages named `stem`.zip.
  // `cache` may be null: nothing is kept beyond this object.
  PartialPackage(std::wstring tempFolder, std::wstring stem,
                 std::unique_ptr<DownloadCache> cache = nullptr);
  // Keeps the part in the cache (see above), then removes the folder.
  ~PartialPackage();
  PartialPackage(const PartialPackage&) = delete;
  PartialPackage& operator=(const PartialPackage&) = delete;

  // Makes the folder when there is none yet; false when it cannot be made.
  bool Prepare();
  // The package file ("<stem>.zip") and the file the bytes collect in until
  // the package is complete ("<stem>.zip.part"); empty before Prepare.
  std::wstring packagePath() const;
  std::wstring partPath() const;
  DownloadResume& resume() { return resume_; }

  // Before the first transfer of `url`: when nothing is held yet, the
  // cached part of `url` becomes the part file (once per object). True
  // when bytes were restored.
  bool RestoreFromCache(const std::string& url);
  // The package of `url` is complete: its cache entry goes.
  void ForgetCached(const std::string& url);
  bool cached() const { return cache_ != nullptr; }

 private:
  std::wstring tempFolder_;
  std::wstring stem_;
  std::unique_ptr<PackageFolder> folder_;
  DownloadResume resume_;
  std::unique_ptr<DownloadCache> cache_;
  std::string cacheUrl_;  // the URL the part file is of; empty: none yet
};

// Downloads through one HttpClient, made for the fetcher and kept for all
// its attempts. Each attempt resumes what `partial` holds; a complete body
// is moved to the target.
class HttpPackageFetcher : public PackageFetcher {
 public:
  // `url`: the package URL (the profile's kPackageUrl in the program).
  // `cancel` (may be null) stops a transfer at once; `trace` (may be null)
  // is the support log the transfers report to.
  HttpPackageFetcher(std::string url, std::shared_ptr<PartialPackage> partial,
                     std::shared_ptr<const CancelFlag> cancel, SupportLogRef trace = nullptr);
  ~HttpPackageFetcher() override;
  FetchResult Fetch(const std::string& resolver, const std::wstring& target,
                    const FetchProgress& progress, const DownloadWritten& written) override;
  // The partial package's "<stem>.zip.part".
  std::wstring partialFile() const override { return partial_->partPath(); }
  // Through the same client, in a file beside the package that is gone
  // afterwards. A body above kReleaseManifestLimit is abandoned
  // (unreachable).
  FetchResult FetchBeside(const std::string& suffix, const std::string& resolver,
                          std::string& bytes) override;
  // The entries file, as FetchBeside with kPackageEntriesLimit.
  FetchResult FetchEntries(const std::string& resolver, std::string& bytes) override;
  // Through the same client (HttpClient::DownloadSpans).
  SpanFetch FetchSpans(const std::vector<ByteSpan>& spans, std::uint64_t total,
                       const std::string& resolver, const std::wstring& target,
                       const FetchProgress& progress) override;
  // Raced by the client (HttpClient::SetFallbackResolvers).
  void SetFallbackResolvers(const std::vector<std::string>& resolvers) override {
    client_.SetFallbackResolvers(resolvers);
  }

 private:
  FetchResult FetchSmall(const std::string& suffix, const std::string& resolver,
                         std::string& bytes, std::int64_t limit);
  std::string url_;
  std::shared_ptr<PartialPackage> partial_;
  std::shared_ptr<const CancelFlag> cancel_;
  SupportLogRef trace_;
  HttpClient client_;
};

// Takes the package from a file on disk (--package=): the plain attempt
// copies it to the target (the job deletes its package once extracted,
// never the user's file); the files beside it are read as they are, and
// one missing beside a package that is there is kAbsent. Every resolver
// attempt is unreachable: the file is there or not.
class FilePackageFetcher : public PackageFetcher {
 public:
  explicit FilePackageFetcher(std::wstring file);
  FetchResult Fetch(const std::string& resolver, const std::wstring& target,
                    const FetchProgress& progress, const DownloadWritten& written) override;
  FetchResult FetchBeside(const std::string& suffix, const std::string& resolver,
                          std::string& bytes) override;

 private:
  std::wstring file_;
};

// Queues each event with the context's appId and pos, parent step
// "install", on the program's statistics sender.
class EndpointStatReporter : public StatReporter {
 public:
  explicit EndpointStatReporter(StatSender& sender) : sender_(sender) {}
  void Send(const InstallContext& context, const char* event) override;

 private:
  StatSender& sender_;
};

// What the command line may ask of every run of the job.
struct InstallChoices {
  std::wstring packageFile;     // set (absolute): the package comes from this file (--package=)
  bool allowDowngrade = false;  // an older release replaces a newer one (--allow-downgrade)
  // The product is started at the end: the window's install always, an
  // unattended one only when asked (--launch).
  bool launch = true;
};

// What a run of the online job takes from the program besides the context
// and the sink.
struct OnlineJobInputs {
  StatSender* stats = nullptr;              // outlives the job
  std::shared_ptr<PartialPackage> partial;  // null: one of the job's own
  std::shared_ptr<const CancelFlag> cancel; // set by a confirmed quit
  SupportLogRef log;                        // the run's support log (may be null)
  InstallChoices choices;                   // what the command line asked for
};

// The program's partial package: under the temporary folder (elevated:
// straight under the common application data folder, sys/admin_folder.h),
// named after the product folder, kept between runs in the download cache
// (cache_files.h).
std::shared_ptr<PartialPackage> MakePartialPackage();

// The profile's package_public_key; unset when it is empty (its form is
// checked when the program is built).
std::optional<PackagePublicKey> ProfilePackageKey();

// Runs RunInstallJob over the real services: the package in the partial
// package's private folder, fetched from kPackageUrl (or copied from
// inputs.choices.packageFile), its release manifest checked with
// ProfilePackageKey(); the real steps, the local time of
// writing in the install record; the events on the statistics sender;
// every step and transfer in inputs.log. No private folder: the job fails
// before downloading anything.
//
// Thread: blocks the thread that calls it (the worker thread in the
// window's case) for the whole run; the fetcher and the reporter live as
// long as the run.
InstallOutcome RunOnlineInstallJob(InstallContext context, InstallReportSink& sink,
                                   const OnlineJobInputs& inputs);
