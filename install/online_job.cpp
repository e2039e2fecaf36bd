#include "install/online_job.h"

#include <utility>

#include "app/profile.h"
#include "install/package_folder.h"
#include "net/http_client.h"
#include "net/machine_identity.h"
#include "net/stat_event.h"
#include "sys/os.h"

struct HttpPackageFetcher::Client {
  HttpClient http;
};

HttpPackageFetcher::HttpPackageFetcher(std::string url)
    : url_(std::move(url)), client_(new Client) {}
HttpPackageFetcher::~HttpPackageFetcher() = default;

void HttpPackageFetcher::Fetch(const std::string& resolver, const std::wstring& target,
                               const FetchProgress& progress) {
  // The result is not needed: a failed transfer leaves no file, and the
  // job judges each attempt by the file alone.
  client_->http.Download(url_.c_str(), resolver, target, progress);
}

void EndpointStatReporter::Send(const InstallContext& context, const char* event) {
  SendStatEvent(context, context.appId.c_str(), event, "install", context.pos.c_str());
}

InstallOutcome RunOnlineInstallJob(const InstallContext& context,
                                   std::shared_ptr<InstallReportSink> sink) {
  HttpPackageFetcher fetcher(kPackageUrl);
  EndpointStatReporter stats;
  InstallServices services;
  services.fetcher = &fetcher;
  services.stats = &stats;
  services.steps = InstallSteps::Real(LocalTimeText);
  // Made before the job, removed after it with what it holds.
  std::unique_ptr<PackageFolder> folder = PackageFolder::Create(QueryTempDirectory(), kProductFolder);
  if (folder) services.packagePath = folder->packagePath();
  return RunInstallJob(context, *sink, services);
}
