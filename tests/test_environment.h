// Small helpers the tests share: a temporary folder removed afterwards, an
// environment variable set for one scope, and the user environment every
// test program runs in.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  // The folder, with a trailing separator.
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Points HOME, the XDG folders (config, data, cache, runtime) and the
// temporary folder (TMPDIR; TMP and TEMP for Windows) at a fresh folder
// for its lifetime and removes the folder afterwards, so that tests which
// install, register, write shortcuts or the registry store never reach the
// user's files. Every test program runs inside one (test_main.cpp). Under
// Wine the registry and the shell folders live in the Wine prefix, which
// the ctest run chooses before Wine starts (cmake/test_env.py).
class ScopedUserEnvironment {
 public:
  ScopedUserEnvironment();
  ~ScopedUserEnvironment();
  ScopedUserEnvironment(const ScopedUserEnvironment&) = delete;
  ScopedUserEnvironment& operator=(const ScopedUserEnvironment&) = delete;
  // The new home, with a trailing separator.
  const std::wstring& home() const { return root_.path(); }

 private:
  ScopedTempDir root_;
  std::vector<std::unique_ptr<ScopedEnv>> variables_;
};

// Writes `bytes` to `path`; true on success.
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
// The whole file, or nullopt when it cannot be read.
std::optional<std::string> ReadFileBytes(const std::wstring& path);
