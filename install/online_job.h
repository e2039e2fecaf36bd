// The install job as the installer runs it: the package comes over HTTP
// (HttpClient) and the funnel events go to the statistics endpoint
// (SendStatEvent). Kept apart from install_job.h so the job's rules are
// tested without a network.
#pragma once

#include <memory>
#include <string>

#include "app/install_context.h"
#include "install/install_job.h"

// Downloads through one HttpClient, made for the fetcher and kept for all
// its attempts.
class HttpPackageFetcher : public PackageFetcher {
 public:
  // `url`: the package URL (the profile's kPackageUrl in the program).
  explicit HttpPackageFetcher(std::string url);
  ~HttpPackageFetcher() override;
  void Fetch(const std::string& resolver, const std::wstring& target,
             const FetchProgress& progress) override;

 private:
  struct Client;
  std::string url_;
  std::unique_ptr<Client> client_;
};

// Sends each event with the context's appId and pos, parent step "install".
class EndpointStatReporter : public StatReporter {
 public:
  void Send(const InstallContext& context, const char* event) override;
};

// RunInstallJob over the real services: the package in a private folder
// of this run under the temporary folder (PackageFolder), the real steps, the local time of writing in
// the install record. Post it to the worker thread; `sink` is shared so it
// lives as long as the job, whatever happens to the window.
InstallOutcome RunOnlineInstallJob(const InstallContext& context,
                                   std::shared_ptr<InstallReportSink> sink);
