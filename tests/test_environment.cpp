/*
 * Gives tests a disposable folder, a user environment inside it, and binary reading and writing of
 * whole files. ScopedUserEnvironment builds on a ScopedTempDir: it makes the folders below that
 * root and points one variable at each through a ScopedEnv. Teardown runs the other way round.
 */
#include "tests/test_environment.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "sys/path.h"
#include "sys/text.h"

namespace fs = std::filesystem;

namespace {

// Wide paths reach std::filesystem as UTF-8, which works on both platforms
// whatever the process locale.
fs::path ToPath(const std::wstring& path) { return fs::u8path(WideToUtf8(path)); }

}  // namespace

ScopedTempDir::ScopedTempDir() {
  std::random_device random;
  fs::path base = fs::temp_directory_path();
  for (;;) {
    fs::path candidate = base / ("installer-test-" + std::to_string(random()));
    std::error_code ec;
    // The result is true only for a folder made by this call, so a name already taken leads to
    // another random number.
    if (fs::create_directory(candidate, ec)) {
      path_ = Utf8ToWide(candidate.u8string()) + kPathSeparator;
      return;
    }
  }
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ec;
  // Without owner rights the folder could not be emptied, so they are added first. The error code
  // overloads keep a failure from throwing out of the destructor.
  fs::permissions(ToPath(path_), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(ToPath(path_), ec);
}

ScopedUserEnvironment::ScopedUserEnvironment() {
  const std::string home = WideToUtf8(root_.path());
  const std::pair<const char*, const char*> folders[] = {
      {"HOME", ""},
      {"XDG_CONFIG_HOME", ".config"},
      {"XDG_DATA_HOME", ".local/share"},
      {"XDG_CACHE_HOME", ".cache"},
      {"XDG_RUNTIME_DIR", "run"},
      {"TMPDIR", "tmp"},
      {"TMP", "tmp"},
      {"TEMP", "tmp"},
  };
  for (const auto& [name, relative] : folders) {
    // The empty entry for HOME leads to the root itself; TMPDIR, TMP and TEMP share one folder.
    const fs::path folder = ToPath(root_.path()) / fs::u8path(relative);
    std::error_code ec;
    fs::create_directories(folder, ec);
    variables_.push_back(std::make_unique<ScopedEnv>(name, folder.u8string()));
  }
  std::error_code ec;
  // The XDG rules want the runtime folder open to its owner alone, so the rights are replaced, not
  // added to.
  fs::permissions(ToPath(root_.path()) / "run", fs::perms::owner_all, fs::perm_options::replace, ec);
}

// The variables go back before the folder is removed.
ScopedUserEnvironment::~ScopedUserEnvironment() { variables_.clear(); }

bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
  std::ofstream out(ToPath(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open makes the write fail too, so this one check covers both.
  return static_cast<bool>(out);
}

std::optional<std::string> ReadFileBytes(const std::wstring& path) {
  std::ifstream in(ToPath(path), std::ios::binary);
  if (!in) return std::nullopt;
  // An empty file gives an empty string, not nullopt.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
