// The fallback over resolvers that every fetch of the install job follows:
// an attempt through the system's resolver first, then one through each of
// the job's fallback resolvers in order, until an attempt brings what is
// asked for or no other route could do better.
//
// Thread: the worker thread that runs the job.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "install/install_failure.h"
#include "install/install_report.h"
#include "install/package_fetcher.h"
#include "sys/support_log.h"

// The routes of the attempts, in order: "" (the system's resolver), then
// `resolvers`.
std::vector<std::string> FallbackRoutes(const std::vector<std::string>& resolvers);
// A route as the support log names it: "system", or the resolver.
const char* RouteName(const std::string& resolver);
// True after an attempt that another route cannot help: cancelled, a file
// not writable, or one that is not beside a package file on disk.
bool EndsAttempts(FetchResult result);

// The transfer's counts as the sink's download reports, on the progress
// scale.
FetchProgress ReportDownload(InstallReportSink& sink);

// How the package's attempts ended.
struct PackageDownload {
  bool good = false;  // a file of at least the minimum size is there
  bool cancelled = false;
  FetchResult last = FetchResult::kUnreachable;
  // Some attempt met a proxy that wanted credentials; another attempt may
  // still have got further (and its failure then counts).
  bool proxyRefused = false;
};

// Downloads the package to `package`: a plain attempt, good with at least
// 512 bytes; otherwise each resolver in order, an attempt being good only
// with more than 512 bytes (a file of exactly 512 is not trusted while
// another route is left); the final test is at least 512 bytes. Each
// attempt after the first is told to the sink (ShowDownloadRetry) and every
// attempt to the log; `written` goes to the fetcher (PackageFetcher::Fetch).
PackageDownload DownloadPackage(PackageFetcher& fetcher, const std::vector<std::string>& resolvers,
                                const std::wstring& package, InstallReportSink& sink,
                                const SupportLogRef& log, const DownloadWritten& written);

// How a file published beside the package came.
struct BesideFetch {
  std::optional<std::string> bytes;  // unset: no attempt brought it
  bool cancelled = false;            // a quit stopped the attempts
  InstallFailure failure;            // without bytes: why
};

// Fetches the file beside the package at `package` named by `suffix`, the
// way the package comes (every route, until one brings it). A package file
// on disk with nothing beside it is refused with `absent`: the file is
// there, its publisher's word is not.
BesideFetch FetchBeside(PackageFetcher& fetcher, const std::string& suffix,
                        const std::vector<std::string>& resolvers, const std::wstring& package,
                        PackageRejection absent, const SupportLogRef& log);
