#include "install/job_fallback.h"

#include <cstdint>

#include "install/job_failures.h"
#include "sys/files.h"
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

}  // namespace

std::vector<std::string> FallbackRoutes(const std::vector<std::string>& resolvers) {
  std::vector<std::string> routes{std::string()};
  routes.insert(routes.end(), resolvers.begin(), resolvers.end());
  return routes;
}

const char* RouteName(const std::string& resolver) { return resolver.empty() ? "system" : resolver.c_str(); }

bool EndsAttempts(FetchResult result) {
  return result == FetchResult::kCancelled || result == FetchResult::kWriteFailed ||
         result == FetchResult::kAbsent;
}

FetchProgress ReportDownload(InstallReportSink& sink) {
  return [&sink](std::int64_t total, std::int64_t received, double speed) {
    sink.ShowDownloadProgress(DownloadProgressValue(total, received), total, received, speed);
    return true;  // a quit stops the transfer through the cancel flag
  };
}

PackageDownload DownloadPackage(PackageFetcher& fetcher, const std::vector<std::string>& resolvers,
                                const std::wstring& package, InstallReportSink& sink,
                                const SupportLogRef& log, const DownloadWritten& written) {
  fetcher.SetFallbackResolvers(resolvers);
  const FetchProgress progress = ReportDownload(sink);
  PackageDownload d;
  int number = 0;
  auto attempt = [&](const std::string& resolver) {
    if (number > 0) sink.ShowDownloadRetry();
    d.last = fetcher.Fetch(resolver, package, progress, written);
    if (d.last == FetchResult::kProxyRefused) d.proxyRefused = true;
    LogLine(log, FormatText("download attempt %d, resolver %s: package file %lld bytes", ++number,
                            RouteName(resolver), static_cast<long long>(QueryFileSize(package))));
  };
  attempt(std::string());
  if (!EndsAttempts(d.last) && !PlainAttemptGood(package)) {
    for (const std::string& resolver : resolvers) {
      attempt(resolver);
      if (EndsAttempts(d.last) || FallbackAttemptGood(package)) break;
    }
  }
  d.cancelled = d.last == FetchResult::kCancelled;
  d.good = !d.cancelled && PlainAttemptGood(package);
  return d;
}

BesideFetch FetchBeside(PackageFetcher& fetcher, const std::string& suffix,
                        const std::vector<std::string>& resolvers, const std::wstring& package,
                        PackageRejection absent, const SupportLogRef& log) {
  fetcher.SetFallbackResolvers(resolvers);
  BesideFetch got;
  int number = 0;
  FetchResult last = FetchResult::kUnreachable;
  bool proxyRefused = false;
  for (const std::string& resolver : FallbackRoutes(resolvers)) {
    std::string bytes;
    last = fetcher.FetchBeside(suffix, resolver, bytes);
    if (last == FetchResult::kProxyRefused) proxyRefused = true;
    LogLine(log, FormatText("%s attempt %d, resolver %s: %s", suffix.c_str(), ++number, RouteName(resolver),
                            last == FetchResult::kFetched
                                ? FormatText("%d bytes", static_cast<int>(bytes.size())).c_str()
                            : last == FetchResult::kAbsent ? "not there"
                                                           : "not fetched"));
    if (last == FetchResult::kFetched) {
      got.bytes = std::move(bytes);
      return got;
    }
    got.cancelled = last == FetchResult::kCancelled;
    if (EndsAttempts(last)) break;
  }
  got.failure = last == FetchResult::kAbsent
                    ? Rejected(absent)
                    : NothingFetched(last, proxyRefused, package + Utf8ToWide(suffix));
  return got;
}
