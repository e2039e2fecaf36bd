// The demo product: records each start (as which user, in which folder,
// from which file) by appending one line to a log, so tests and the demo
// can see that the installer started it and how.
//
// Log file: $TAZEL_DEMO_LOG when set, else demo_runs.log beside the
// program. $TAZEL_DEMO_HOLD_MS keeps the program running that long after
// writing (a product in use, for the locked-file tests).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "demo/demo_identity.h"
#include "sys/files.h"
#include "sys/os.h"
#include "sys/text.h"

int main() {
  std::wstring log = QueryOwnDirectory() + L"demo_runs.log";
  if (const char* chosen = std::getenv("TAZEL_DEMO_LOG")) log = Utf8ToWide(chosen);
  std::error_code ec;
  std::string cwd = std::filesystem::current_path(ec).u8string();
  std::string line = "ran user=" + DescribeCurrentUser() +
                     " elevated=" + (IsElevated() ? "1" : "0") + " cwd=" + cwd +
                     " exe=" + WideToUtf8(QueryModulePath()) + "\n";
  if (ScopedFile file = OpenFile(log, "ab")) std::fputs(line.c_str(), file.get());
  if (const char* hold = std::getenv("TAZEL_DEMO_HOLD_MS")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(hold)));
  }
  return 0;
}
