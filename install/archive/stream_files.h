// The file-system calls the stream extractor needs besides sys/files.h:
// reading a file that another thread is still writing (taking away a
// folder it made is file_steps.h's). Stateless; any thread.
#pragma once

#include <string>

#include "install/archive/byte_source.h"

// Reads the file at a path that may change (the download's partial file,
// then the complete package). Each read opens the file anew and closes it
// again, so the reader never holds it while the writer renames, replaces
// or deletes it; on Windows the file is opened sharing read, write and
// delete for the same reason. A missing file reads as -1.
class PathByteSource : public ByteSource {
 public:
  explicit PathByteSource(std::wstring path) : path_(std::move(path)) {}
  void SetPath(std::wstring path) { path_ = std::move(path); }
  const std::wstring& path() const { return path_; }
  std::int64_t ReadAt(std::int64_t offset, unsigned char* buffer, std::size_t size) override;

 private:
  std::wstring path_;
};
