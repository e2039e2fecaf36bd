// Extracts one archive with the installer's own extraction, for the
// benchmark script:   extract_tool ARCHIVE FOLDER [--upgrade]
// Prints the time taken and exits non-zero when the package is not
// completely installed. With --upgrade the archive is installed the way
// the install job does it (staged beside FOLDER, then committed), twice,
// and the second run's figures are printed: the commit of an upgrade over
// the same files, each one moved to a backup and the new one moved in.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "install/archive/extract_package.h"
#include "install/transaction/commit.h"
#include "install/transaction/staging_area.h"
#include "sys/os.h"
#include "sys/path.h"
#include "sys/text.h"

namespace {

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool StageAndCommit(const std::wstring& archive, const std::wstring& folder, bool report) {
  auto start = std::chrono::steady_clock::now();
  bool diskFull = false;
  std::unique_ptr<StagingArea> staging = StagingArea::Create(folder, &diskFull);
  if (!staging) return false;
  ExtractResult result = ExtractPackage(archive, staging->filesDir(), nullptr);
  if (!result.Succeeded()) return false;
  const double extracted = Since(start);
  start = std::chrono::steady_clock::now();
  CommitResult commit = CommitStaged(*staging, result.written, ReadInstalledFiles(folder));
  if (!commit.committed) return false;
  const double committed = Since(start);
  start = std::chrono::steady_clock::now();
  FinishCommit(staging->root(), folder, QueryTempDirectory());
  staging->Abandon();
  const double finished = Since(start);
  if (report) {
    std::printf("%lld items: staged in %.3f s, commit %.3f s (%d steps), backups removed in %.3f s\n",
                static_cast<long long>(result.itemCount), extracted, committed, commit.steps,
                finished);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool upgrade = argc == 4 && std::strcmp(argv[3], "--upgrade") == 0;
  if (argc != 3 && !upgrade) {
    std::fprintf(stderr, "usage: extract_tool ARCHIVE FOLDER [--upgrade]\n");
    return 2;
  }
  std::wstring folder = Utf8ToWide(argv[2]);
  if (folder.empty() || folder.back() != kPathSeparatorChar) folder += kPathSeparator;
  if (upgrade) {
    return StageAndCommit(Utf8ToWide(argv[1]), folder, false) &&
                   StageAndCommit(Utf8ToWide(argv[1]), folder, true)
               ? 0
               : 1;
  }
  auto start = std::chrono::steady_clock::now();
  ExtractResult result = ExtractPackage(Utf8ToWide(argv[1]), folder, nullptr);
  std::printf("%lld items in %.3f s\n", static_cast<long long>(result.itemCount), Since(start));
  return result.Succeeded() ? 0 : 1;
}
