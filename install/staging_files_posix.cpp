/*
 * Carries out the staging operations with POSIX calls and Linux's syncfs. Paths lose their
 * trailing slashes in Native before they reach most calls, and removal then works downwards
 * through open folder descriptors instead of rebuilt path strings. No state is kept between calls
 * except errno: LastErrorIsDiskFull reads it, so it must be asked before another call overwrites
 * it.
 */
#include "install/staging_files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "sys/text.h"

namespace {

// A slash at the end would make lstat and O_NOFOLLOW look through a link to the folder behind it,
// so "/opt/app/" becomes "/opt/app"; a lone "/" stays.
std::string Native(std::wstring path) {
  while (path.size() > 1 && path.back() == L'/') path.pop_back();
  return WideToUtf8(path);
}

// Removes what the folder open at `fd` holds, depth first, never following
// a link (a link is an entry like any other file).
bool RemoveContents(int fd) {
  // closedir closes the descriptor it was given, so it gets a copy; `fd` is still needed for the
  // deletions below and stays the caller's to close.
  int list_fd = ::dup(fd);
  if (list_fd < 0) return false;
  DIR* dir = ::fdopendir(list_fd);
  if (!dir) {
    ::close(list_fd);
    return false;
  }
  // The names are gathered before anything is deleted, because removing entries during readdir may
  // change what it goes on to return.
  std::vector<std::pair<std::string, bool>> names;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    bool folder = ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    names.emplace_back(name, folder);
  }
  ::closedir(dir);
  bool ok = true;
  for (const auto& [name, folder] : names) {
    if (folder) {
      int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child >= 0) {
        ok = RemoveContents(child) && ok;
        ::close(child);
      }
      ok = ::unlinkat(fd, name.c_str(), AT_REMOVEDIR) == 0 && ok;
    } else {
      ok = ::unlinkat(fd, name.c_str(), 0) == 0 && ok;
    }
  }
  return ok;
}

}  // namespace

std::wstring CreatePrivateFolder(const std::wstring& parent, const std::wstring& prefix) {
  std::string pattern = WideToUtf8(parent + prefix) + "XXXXXX";
  if (!::mkdtemp(&pattern[0])) return {};  // mode 0700
  return Utf8ToWide(pattern) + L"/";
}

bool RenameWithinVolume(const std::wstring& from, const std::wstring& to) {
  std::string target = Native(to);
  struct stat st;
  // rename() would replace a file there; the callers never mean that.
  if (::lstat(target.c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return std::rename(Native(from).c_str(), target.c_str()) == 0;
}

bool OnSameVolume(const std::wstring& a, const std::wstring& b) {
  struct stat sa, sb;
  return ::stat(Native(a).c_str(), &sa) == 0 && ::stat(Native(b).c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev;
}

void AdoptFolderPermissions(const std::wstring&) {}

bool AppendLineDurably(const std::wstring& path, const std::string& line) {
  int fd = ::open(Native(path).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::string text = line + "\n";
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ok = ::fsync(fd) == 0 && ok;
  // close may change errno, and the caller may still ask LastErrorIsDiskFull why the write failed.
  int saved = errno;
  ok = ::close(fd) == 0 && ok;
  if (!ok) errno = saved;
  return ok;
}

bool FlushFolderToDisk(const std::wstring& folder) {
  int fd = ::open(Native(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::syncfs(fd) == 0;
  ::close(fd);
  return ok;
}

void FlushFolderEarly(const std::wstring& folder) {
  int fd = ::open(Native(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // Changed, the folder belongs to the journal's running transaction, so
  // its sync commits that transaction.
  if (::futimens(fd, nullptr) == 0) ::fsync(fd);
  ::close(fd);
}

bool RemoveFolderTree(const std::wstring& folder) {
  std::string native = Native(folder);
  int fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // A link or plain file here cannot be opened as a folder and is unlinked itself; a name already
  // gone counts as success.
  if (fd < 0) return ::unlink(native.c_str()) == 0 || errno == ENOENT;
  // The result can be ignored: rmdir fails if anything was left.
  RemoveContents(fd);
  ::close(fd);
  return ::rmdir(native.c_str()) == 0;
}

bool RemoveEmptyFolder(const std::wstring& folder) { return ::rmdir(Native(folder).c_str()) == 0; }

bool LastErrorIsDiskFull() { return errno == ENOSPC || errno == EDQUOT; }

std::wstring PathKey(const std::wstring& path) { return path; }
