// What the tests of the random-access extraction share: an install folder
// in a temporary folder of the test's own (with TMPDIR and TMP pointing
// into it, for files moved aside), the package's path beside it, a
// snapshot of a whole tree and the progress values as the job shows them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "install/archive/extract_package.h"
#include "install/install_job.h"
#include "sys/files.h"
#include "sys/path.h"
#include "sys/text.h"
#include "tests/test_environment.h"

namespace extract_fixture {

inline std::filesystem::path ToPath(const std::wstring& path) { return std::filesystem::u8path(WideToUtf8(path)); }

// Every entry below `root` with its kind and content; links are listed as
// such so a test can tell that none was made.
inline std::map<std::string, std::string> Snapshot(const std::wstring& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> entries;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(ToPath(root), ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::string rel = fs::relative(it->path(), ToPath(root)).u8string();
    if (it->is_symlink()) {
      entries[rel] = "link";
    } else if (it->is_directory()) {
      entries[rel] = "dir";
    } else {
      entries[rel] = "file:" + ReadFileBytes(Utf8ToWide(it->path().u8string())).value_or("?");
    }
  }
  return entries;
}

// The reports as the job shows them on its scale.
struct Recorded {
  std::vector<int> percents;
  ExtractProgress Callback() {
    return [this](std::int64_t index, std::int64_t count) {
      percents.push_back(ExtractionProgressValue(index, count));
      return true;
    };
  }
};

class ExtractFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    inst_ = temp_.path() + L"inst" + kPathSeparator;
    ASSERT_TRUE(CreateSingleDirectory(inst_));
    // Files moved aside land in a temporary folder of the test's own.
    asideTemp_ = temp_.path() + L"tmp" + kPathSeparator;
    ASSERT_TRUE(CreateSingleDirectory(asideTemp_));
    tmpdir_ = std::make_unique<ScopedEnv>("TMPDIR", WideToUtf8(asideTemp_));
    tmp_ = std::make_unique<ScopedEnv>("TMP", WideToUtf8(asideTemp_));
    package_ = temp_.path() + L"package.zip";
  }
  std::wstring In(const std::wstring& relative) const { return inst_ + relative; }
  std::string Content(const std::wstring& relative) const {
    return ReadFileBytes(In(relative)).value_or("<missing>");
  }

  ScopedTempDir temp_;
  std::wstring inst_, package_, asideTemp_;
  std::unique_ptr<ScopedEnv> tmpdir_, tmp_;
};

}  // namespace extract_fixture
