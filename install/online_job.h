// The install job as the installer runs it: the package comes over HTTP
// (HttpClient) and the funnel events go to the statistics sender. Kept
// apart from install_job.h so the job's rules are tested without a network.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/install_context.h"
#include "install/install_job.h"
#include "install/package_folder.h"
#include "net/http_client.h"
#include "sys/cancel_flag.h"
#include "sys/support_log.h"

class StatSender;

// The package as far as it has arrived, kept between the attempts of a job
// and between the jobs of one installer window, so that a broken transfer
// and a retry go on where they stopped. Owns the window's private package
// folder (package_folder.h), made on first use; the partial file, the
// package and everything set aside in it go with this object.
//
// Thread: used by one job at a time (the jobs run one after another on the
// worker thread); shared so it outlives both the window and the last job.
class PartialPackage {
 public:
  // The folder is made under `tempFolder` for packages named `stem`.zip.
  PartialPackage(std::wstring tempFolder, std::wstring stem);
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

 private:
  std::wstring tempFolder_;
  std::wstring stem_;
  std::unique_ptr<PackageFolder> folder_;
  DownloadResume resume_;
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

 private:
  std::string url_;
  std::shared_ptr<PartialPackage> partial_;
  std::shared_ptr<const CancelFlag> cancel_;
  HttpClient client_;
};

// Takes the package from a file on disk (--package=): the plain attempt
// copies it to the target (the job deletes its package once extracted,
// never the user's file); the files beside it are read as they are. Every
// resolver attempt is unreachable: the file is there or not.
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
};

// What a run of the online job needs besides the context and the sink.
struct OnlineJobParts {
  StatSender* stats = nullptr;              // outlives the job
  std::shared_ptr<PartialPackage> partial;  // null: one of the job's own
  std::shared_ptr<const CancelFlag> cancel; // set by a confirmed quit
  SupportLogRef log;                        // the run's support log (may be null)
  InstallChoices choices;                   // what the command line asked for
};

// The program's partial package: under the temporary folder, named after
// the product folder.
std::shared_ptr<PartialPackage> MakePartialPackage();

// The profile's package_public_key; unset when it is empty (its form is
// checked when the program is built).
std::optional<PackagePublicKey> ProfilePackageKey();

// The real services of one run of RunInstallJob, with the fetcher and the
// reporter they point to: the package in the partial package's private
// folder, fetched from kPackageUrl (or copied from parts.packageFile), its
// release manifest checked with ProfilePackageKey(); the real steps, the local time of writing in the
// install record; the events on the statistics sender; every step and
// transfer in parts.log.
//
// Thread: made, used and destroyed on the thread that runs the job (the
// worker thread in the window's case), and lives as long as that run.
class OnlineInstallServices {
 public:
  explicit OnlineInstallServices(const OnlineJobParts& parts);
  OnlineInstallServices(const OnlineInstallServices&) = delete;
  OnlineInstallServices& operator=(const OnlineInstallServices&) = delete;

  // What RunInstallJob takes. The package path is empty when no private
  // folder could be made: the job then fails before downloading anything.
  InstallServices& get() { return services_; }

 private:
  std::shared_ptr<PartialPackage> partial_;
  HttpPackageFetcher httpFetcher_;
  FilePackageFetcher fileFetcher_;
  EndpointStatReporter stats_;
  InstallServices services_;
};
