#include "install/install_job.h"

#include "app/profile.h"
#include "sys/files.h"
#include "sys/os.h"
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

bool DownloadPackage(PackageFetcher& fetcher, const std::vector<std::string>& resolvers,
                     const std::wstring& package, InstallReportSink& sink) {
  const FetchProgress progress = [&sink](std::int64_t total, std::int64_t received, double) {
    const double value = DownloadProgressValue(total, received);
    if (value >= 0) sink.ShowProgress(value);
    return true;  // the transfer always goes on
  };
  fetcher.Fetch(std::string(), package, progress);
  if (!PlainAttemptGood(package)) {
    for (const std::string& resolver : resolvers) {
      fetcher.Fetch(resolver, package, progress);
      if (FallbackAttemptGood(package)) break;
    }
  }
  return PlainAttemptGood(package);
}

void ReportFailure(const InstallContext& context, InstallReportSink& sink, StatReporter& stats) {
  stats.Send(context, "error");
  sink.ShowInstallFailed();
}

}  // namespace

double DownloadProgressValue(std::int64_t total, std::int64_t received) {
  if (total == 0 || received == 0) return -1;
  double value = static_cast<double>(received) / static_cast<double>(total) * 50;
  return value < 2 ? 2 : value;
}

int ExtractionProgressValue(std::int64_t index, std::int64_t count) {
  return static_cast<int>(static_cast<double>(index) / static_cast<double>(count) * 45 + 50);
}

InstallOutcome RunInstallJob(InstallContext context, InstallReportSink& sink,
                             InstallServices& services) {
  const InstallSteps& steps = services.steps;
  const std::wstring& package = services.packagePath;

  // Without a private folder there is nowhere safe to put the package: no
  // current-folder or shared-folder fallback.
  if (package.empty() || !DownloadPackage(*services.fetcher, services.resolvers, package, sink)) {
    ReportFailure(context, sink, *services.stats);
    return InstallOutcome::kNoPackage;
  }

  ExtractResult extracted = steps.extract(
      package, context.installDir, [&sink](std::int64_t index, std::int64_t count) {
        sink.ShowProgress(ExtractionProgressValue(index, count));
      });
  RemoveFile(package);  // whatever the extraction achieved
  if (!extracted.Succeeded()) {
    // A package that is not an archive, or items that could not be
    // written, leave no usable product: registering and starting it would
    // report a broken installation as a success.
    ReportFailure(context, sink, *services.stats);
    return InstallOutcome::kPackageNotInstalled;
  }

  steps.writeUninstallEntry(context);
  steps.writeInstallRecord(context);
  sink.ShowProgress(kRegisteredProgress);
  steps.createShortcuts(context);
  steps.runPostInstallActions(context);
  sink.ShowProgress(kLaunchProgress);
  steps.launch(context.installDir + MainExecutableName(context.osBits).wide, context.installDir);
  sink.ShowFinishPage();
  services.stats->Send(context, "succeed");
  sink.MarkInstallFinished();
  return InstallOutcome::kSucceeded;
}
