// An extraction killed midway, then run again, leaves a complete and
// correct install: every item is deleted and written anew, so whatever a
// killed run left behind is replaced.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "install/archive/extract_package.h"
#include "sys/path.h"
#include "sys/text.h"
#include "tests/install/zip_writer.h"
#include "tests/test_environment.h"

namespace {

namespace fs = std::filesystem;

int CountFiles(const std::string& folder) {
  std::error_code ec;
  int count = 0;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    count += it->is_regular_file(ec) ? 1 : 0;
  }
  return count;
}

TEST(CrashSafetyTest, KilledExtractionIsRepairedByTheNextRun) {
  const char* tool = std::getenv("INSTALLER_EXTRACT_TOOL");
  if (!tool) GTEST_SKIP() << "INSTALLER_EXTRACT_TOOL is not set (run through ctest)";
  ScopedTempDir temp;
  const std::string root = WideToUtf8(temp.path());

  // Incompressible items, so the extraction takes long enough to be killed.
  std::mt19937 random(7);
  std::vector<std::pair<std::string, std::string>> items;
  ZipWriter zip;
  for (int i = 0; i < 300; ++i) {
    std::string data(256 * 1024, '\0');
    for (char& c : data) c = static_cast<char>(random());
    std::string name = "bin/part" + std::to_string(i) + ".dat";
    zip.AddFile(name, data);
    items.emplace_back(name, std::move(data));
  }
  const std::wstring package = temp.path() + L"package.zip";
  ASSERT_TRUE(zip.Save(package));
  const std::string target = root + "app/";

  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::execl(tool, tool, (root + "package.zip").c_str(), target.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Kill it once it is well under way, before it is done.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int status = 0;
  bool exited = false;
  while (CountFiles(target) < 30 && std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(child, &status, WNOHANG) == child) {
      exited = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (!exited) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  int leftover = CountFiles(target);
  EXPECT_LT(leftover, 300) << "the extraction finished before it could be killed";

  ExtractResult result = ExtractPackage(package, Utf8ToWide(target), nullptr);
  EXPECT_TRUE(result.Succeeded());
  for (const auto& [name, data] : items) {
    EXPECT_EQ(ReadFileBytes(Utf8ToWide(target + name)).value_or(""), data) << name;
  }
}

}  // namespace
