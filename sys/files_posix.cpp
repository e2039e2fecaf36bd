#include "sys/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "sys/native_files_posix.h"
#include "sys/path.h"
#include "sys/text.h"

std::string NativePath(const std::wstring& path) { return WideToUtf8(path); }

ScopedFile OpenFile(const std::wstring& path, const char* mode) {
  std::string m = mode;
  if (m.find('e') == std::string::npos) m += 'e';  // close-on-exec
  return ScopedFile(std::fopen(NativePath(path).c_str(), m.c_str()));
}

ScopedFile OpenOwnFileForAppend(const std::wstring& path) {
  // Non-blocking only while opening: a fifo put in the file's place would
  // otherwise hold the open until someone reads it.
  const int fd = ::open(NativePath(path).c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) return nullptr;
  struct stat st;
  // A second name for the file (a hard link placed in the shared folder)
  // would make the log write into a file of the user's kept elsewhere.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      st.st_nlink != 1 || ::fcntl(fd, F_SETFL, O_APPEND) != 0) {
    ::close(fd);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "ab");
  if (!file) ::close(fd);
  return ScopedFile(file);
}

bool SeekFile(std::FILE* file, std::int64_t offset) {
  return offset >= 0 && ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

std::int64_t QueryOpenFileLength(std::FILE* file) {
  struct stat st;
  if (::fstat(::fileno(file), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

bool TruncateOpenFile(std::FILE* file, std::int64_t length) {
  return length >= 0 && std::fflush(file) == 0 &&
         ::ftruncate(::fileno(file), static_cast<off_t>(length)) == 0;
}

bool WriteFileDurably(const std::wstring& path, const std::string& bytes) {
  return WriteNativeFileDurably(NativePath(path), bytes, 0644);
}

bool WriteNativeFileDurably(const std::string& native, const std::string& bytes, mode_t mode) {
  if (native.empty()) return false;
  std::string temp = native + ".XXXXXX";
  int fd = ::mkostemp(&temp[0], O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, mode) == 0;
  std::size_t written = 0;
  while (ok && written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) ok = false;
    else written += static_cast<std::size_t>(n);
  }
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok && std::rename(temp.c_str(), native.c_str()) == 0) return true;
  ::unlink(temp.c_str());
  return false;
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
  if (path.empty() || EndsInPathSeparator(path)) return -1;
  struct stat st;
  if (::lstat(NativePath(path).c_str(), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

std::vector<std::wstring> ListFolder(const std::wstring& folder) {
  std::vector<std::wstring> names;
  if (folder.empty()) return names;
  DIR* dir = ::opendir(NativePath(folder).c_str());
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(Utf8ToWide(name));
  }
  ::closedir(dir);
  return names;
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
