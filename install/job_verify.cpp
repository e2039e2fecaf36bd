#include "install/job_verify.h"

#include "install/job_failures.h"
#include "install/package/package_signature.h"
#include "sys/files.h"
#include "sys/text.h"

namespace {

// Whether the package file is the one the manifest describes. `digest`
// (may be null): the SHA-512 of exactly the bytes that were extracted
// while they arrived, which is then what must match.
bool PackageMatches(const ReleaseManifest& release, const std::wstring& package, const std::string* digest,
                    const SupportLogRef& log) {
  const std::optional<std::string> sha512 = digest ? *digest : FileSha512(package);
  const bool matches = sha512 && PackageMatchesManifest(release, QueryFileSize(package), *sha512);
  LogLine(log, FormatText("package: %lld bytes, ", static_cast<long long>(QueryFileSize(package))) +
                   (matches ? "as the manifest describes" : "not the package the manifest describes"));
  return matches;
}

}  // namespace

std::optional<JobStop> Verify(JobRun& run, const Plan& plan, Acquired& acquired) {
  if (!acquired.package || !plan.release) return std::nullopt;
  const bool streamed = acquired.extracted && acquired.extracted->Succeeded();
  const bool matches = PackageMatches(*plan.release, run.services.packagePath,
                                      streamed ? &acquired.digest : nullptr, run.services.log);
  if (run.Cancelled()) {
    acquired.package->Remove();
    return StopCancelled();
  }
  if (!matches) {
    run.Log("result: the package is not the release's");
    acquired.package->Remove();
    return StopFailed(InstallOutcome::kNoPackage, Rejected(PackageRejection::kWrongPackage));
  }
  return std::nullopt;
}
