// Extracts one archive with the installer's own extraction, for the
// benchmark script:   extract_tool ARCHIVE FOLDER
// Prints the time taken and exits non-zero when the package is not
// completely installed.
#include <chrono>
#include <cstdio>

#include "install/extract_package.h"
#include "sys/path.h"
#include "sys/text.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: extract_tool ARCHIVE FOLDER\n");
    return 2;
  }
  std::wstring folder = Utf8ToWide(argv[2]);
  if (folder.empty() || folder.back() != kPathSeparatorChar) folder += kPathSeparator;
  auto start = std::chrono::steady_clock::now();
  ExtractResult result = ExtractPackage(Utf8ToWide(argv[1]), folder, nullptr);
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%lld items in %.3f s\n", static_cast<long long>(result.itemCount), seconds);
  return result.Succeeded() ? 0 : 1;
}
