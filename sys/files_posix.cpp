#include "sys/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "sys/text.h"

std::string NativePath(const std::wstring& path) { return WideToUtf8(path); }

ScopedFile OpenFile(const std::wstring& path, const char* mode) {
  std::string m = mode;
  if (m.find('e') == std::string::npos) m += 'e';  // close-on-exec
  return ScopedFile(std::fopen(NativePath(path).c_str(), m.c_str()));
}

bool SeekFile(std::FILE* file, std::int64_t offset) {
  return offset >= 0 && ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

std::int64_t QueryOpenFileLength(std::FILE* file) {
  struct stat st;
  if (::fstat(::fileno(file), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

bool PathExists(const std::wstring& path) {
  struct stat st;
  return !path.empty() && ::lstat(NativePath(path).c_str(), &st) == 0;
}

bool IsDirectory(const std::wstring& path) {
  struct stat st;
  return !path.empty() && ::stat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::int64_t QueryFileSize(const std::wstring& path) {
  if (path.empty() || path.back() == L'/' || path.back() == L'\\') return -1;
  struct stat st;
  if (::lstat(NativePath(path).c_str(), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

bool RemoveFile(const std::wstring& path) {
  struct stat st;
  std::string native = NativePath(path);
  if (::lstat(native.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(native.c_str()) == 0;
}

bool CreateSingleDirectory(const std::wstring& path) {
  return ::mkdir(NativePath(path).c_str(), 0755) == 0;
}

bool RenamePath(const std::wstring& from, const std::wstring& to) {
  return std::rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0;
}

bool MovePath(const std::wstring& from, const std::wstring& to) {
  // rename() fails across file systems, as a move of a file in use does on
  // Windows; the caller then keeps the file where it is.
  return std::rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0;
}

bool ScheduleDeleteAtReboot(const std::wstring&) {
  // No delete-at-restart on Linux: files moved aside stay in the user's
  // temporary folder for its regular clean-up.
  return false;
}
