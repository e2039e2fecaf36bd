// Small helpers the tests share: a temporary folder removed afterwards and
// an environment variable set for one scope.
#pragma once

#include <optional>
#include <string>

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

// Writes `bytes` to `path`; true on success.
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
// The whole file, or nullopt when it cannot be read.
std::optional<std::string> ReadFileBytes(const std::wstring& path);
