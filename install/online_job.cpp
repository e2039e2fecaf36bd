#include "install/online_job.h"

#include <utility>

#include "app/profile.h"
#include "net/http_client.h"
#include "net/machine_identity.h"
#include "net/stat_event.h"

namespace {

// The transfer's progress callback: hands the numbers to the sink and
// always lets the transfer go on.
bool ForwardProgress(void* receiver, int64_t total, int64_t received, double) {
  static_cast<InstallReportSink*>(receiver)->OnDownloadProgress(total, received);
  return true;
}

}  // namespace

struct HttpPackageFetcher::Client {
  HttpClient http;
};

HttpPackageFetcher::HttpPackageFetcher(std::string url)
    : url_(std::move(url)), client_(new Client) {}
HttpPackageFetcher::~HttpPackageFetcher() = default;

void HttpPackageFetcher::Fetch(const std::string& resolver, const std::wstring& target,
                               InstallReportSink& sink) {
  // The result is not needed: a failed transfer leaves no file, and the
  // job judges each attempt by the file alone.
  client_->http.Download(&sink, url_.c_str(), resolver, target, ForwardProgress);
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
  services.packagePath = PackageFilePath();
  return RunInstallJob(context, *sink, services);
}
