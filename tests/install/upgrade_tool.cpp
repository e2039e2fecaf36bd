// One installer run as a process of its own, for tests that kill it:
//   upgrade_tool <package file or -> <install dir> [item N | step K]
// runs the install job (fetcher: the file's bytes; "-": nothing arrives)
// over the real extraction and commit. With "item N" or "step K" it
// prints "held" when extraction item N or commit step K is reached and
// waits there (at most a minute) to be killed. Exit code: 0 installed,
// otherwise 10 + the job's outcome.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "sys/text.h"
#include "tests/install/upgrade_fixture.h"
#include "tests/test_environment.h"

namespace {

void Hold() {
  std::printf("held\n");
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::minutes(1));
  std::_Exit(9);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) return 2;
  std::string package;
  if (std::string(argv[1]) != "-") {
    auto bytes = ReadFileBytes(Utf8ToWide(argv[1]));
    if (!bytes) return 2;
    package = *bytes;
  }
  const std::wstring dir = Utf8ToWide(argv[2]);
  UpgradeRunner runner(dir, dir.substr(0, dir.size() - 1) + L".package.zip");
  const std::string mode = argc == 5 ? argv[3] : "";
  const long at = argc == 5 ? std::atol(argv[4]) : -1;
  if (mode == "item") {
    auto extract = runner.services().steps.extract;
    runner.services().steps.extract = [extract, at](const std::wstring& p, const std::wstring& d,
                                                    const ExtractProgress& progress) {
      return extract(p, d, [&](std::int64_t index, std::int64_t count) {
        if (index == at) Hold();
        return progress(index, count);
      });
    };
  } else if (mode == "step") {
    runner.services().commitFault = [at](int step) {
      if (step == at) Hold();
      return CommitFault::kNone;
    };
  }
  InstallOutcome outcome = runner.Run(package);
  return outcome == InstallOutcome::kSucceeded ? 0 : 10 + static_cast<int>(outcome);
}
