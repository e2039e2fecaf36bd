#include "install/files/file_steps.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "install/files/cache_files.h"
#include "product/profile.h"
#include "sys/files.h"
#include "sys/path.h"
#include "sys/posix_env.h"
#include "sys/text.h"

namespace {

std::string Native(std::wstring path) {
  path = WithoutTrailingSeparators(path);
  return WideToUtf8(path);
}

// Removes what the folder open at `fd` holds, depth first, never following
// a link (a link is an entry like any other file).
bool RemoveContents(int fd) {
  int list_fd = ::dup(fd);
  if (list_fd < 0) return false;
  DIR* dir = ::fdopendir(list_fd);
  if (!dir) {
    ::close(list_fd);
    return false;
  }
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

// A descriptor closed when it goes.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      if (fd >= 0) ::close(fd);
      fd = o.fd;
      o.fd = -1;
    }
    return *this;
  }
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The folder an item's name lies in, opened component by component from
// `root` without following a link, and the item's own name. `make`: the
// missing folders are made on the way.
struct Parent {
  TreeResult result = TreeResult::kDone;
  Fd folder;
  std::string name;
};

Parent OpenParent(const std::wstring& root, const std::wstring& rel, bool make) {
  Parent parent;
  Fd at(::open(Native(root).c_str(), kFolderFlags));
  if (at.fd < 0) {
    parent.result = errno == ENOENT ? TreeResult::kMissing
                    : (errno == ELOOP || errno == ENOTDIR) ? TreeResult::kThroughLink
                                                           : TreeResult::kFailed;
    return parent;
  }
  const std::string path = WideToUtf8(rel);
  std::size_t start = 0;
  for (std::size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1) {
    const std::string name = path.substr(start, slash - start);
    if (name.empty() || name == "." || name == "..") {
      parent.result = TreeResult::kThroughLink;
      return parent;
    }
    int next = ::openat(at.fd, name.c_str(), kFolderFlags);
    if (next < 0 && errno == ENOENT && make) {
      if (::mkdirat(at.fd, name.c_str(), 0755) != 0 && errno != EEXIST) {
        parent.result = TreeResult::kFailed;
        return parent;
      }
      next = ::openat(at.fd, name.c_str(), kFolderFlags);
    }
    if (next < 0) {
      parent.result = errno == ENOENT ? TreeResult::kMissing
                      : (errno == ELOOP || errno == ENOTDIR) ? TreeResult::kThroughLink
                                                             : TreeResult::kFailed;
      return parent;
    }
    at = Fd(next);
  }
  parent.name = path.substr(start);
  if (parent.name.empty() || parent.name == "." || parent.name == "..") {
    parent.result = TreeResult::kThroughLink;
    return parent;
  }
  parent.folder = std::move(at);
  return parent;
}

// rename without replacing what is at the target, in one call where the
// kernel and file system allow it.
bool RenameNoReplace(int fromFd, const char* from, int toFd, const char* to) {
  if (::renameat2(fromFd, from, toFd, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  struct stat st;
  if (::fstatat(toFd, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::renameat(fromFd, from, toFd, to) == 0;
}

}  // namespace

// Each step opens its way anew: the descriptors are cheap, and a scope
// that kept them open could run out of them in a package of many folders.
TreeStepsScope::TreeStepsScope() {}
TreeStepsScope::~TreeStepsScope() {}

TreeEntry LookInTree(const std::wstring& root, const std::wstring& rel) {
  Parent parent = OpenParent(root, rel, false);
  if (parent.result == TreeResult::kMissing) return TreeEntry::kNone;
  if (parent.result != TreeResult::kDone) return TreeEntry::kBlocked;
  struct stat st;
  if (::fstatat(parent.folder.fd, parent.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? TreeEntry::kNone : TreeEntry::kBlocked;
  }
  if (S_ISLNK(st.st_mode)) return TreeEntry::kLink;
  return S_ISDIR(st.st_mode) ? TreeEntry::kFolder : TreeEntry::kFile;
}

TreeResult MoveInTree(const std::wstring& fromRoot, const std::wstring& fromRel,
                      const std::wstring& toRoot, const std::wstring& toRel, bool makeFolders) {
  Parent from = OpenParent(fromRoot, fromRel, false);
  if (from.result != TreeResult::kDone) return from.result;
  Parent to = OpenParent(toRoot, toRel, makeFolders);
  if (to.result != TreeResult::kDone) return to.result;
  if (RenameNoReplace(from.folder.fd, from.name.c_str(), to.folder.fd, to.name.c_str())) {
    return TreeResult::kDone;
  }
  return errno == ENOENT ? TreeResult::kMissing : TreeResult::kFailed;
}

TreeResult RemoveFileInTree(const std::wstring& root, const std::wstring& rel) {
  Parent parent = OpenParent(root, rel, false);
  if (parent.result != TreeResult::kDone) return parent.result;
  if (::unlinkat(parent.folder.fd, parent.name.c_str(), 0) == 0) return TreeResult::kDone;
  return errno == ENOENT ? TreeResult::kMissing : TreeResult::kFailed;
}

TreeResult MakeFolderInTree(const std::wstring& root, const std::wstring& rel) {
  Parent parent = OpenParent(root, rel, false);
  if (parent.result != TreeResult::kDone) return parent.result;
  return ::mkdirat(parent.folder.fd, parent.name.c_str(), 0755) == 0 ? TreeResult::kDone
                                                                     : TreeResult::kFailed;
}

TreeResult RemoveEmptyFolderInTree(const std::wstring& root, const std::wstring& rel) {
  Parent parent = OpenParent(root, rel, false);
  if (parent.result != TreeResult::kDone) return parent.result;
  struct stat st;
  if (::fstatat(parent.folder.fd, parent.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? TreeResult::kMissing : TreeResult::kFailed;
  }
  if (!S_ISDIR(st.st_mode)) return TreeResult::kThroughLink;
  // Removes only an empty folder, never what a link points at.
  return ::unlinkat(parent.folder.fd, parent.name.c_str(), AT_REMOVEDIR) == 0 ? TreeResult::kDone
                                                                              : TreeResult::kFailed;
}

std::string FileIdentity(const std::wstring& path) {
  struct stat st;
  if (::lstat(Native(path).c_str(), &st) != 0) return {};
  return FormatText("%llu:%llu", static_cast<unsigned long long>(st.st_dev),
                    static_cast<unsigned long long>(st.st_ino));
}

std::wstring InstallerStateFolder(bool make) {
  const std::string state = XdgStateHome();
  if (state.empty() || state[0] != '/') return {};
  const std::wstring folder = Utf8ToWide(state + "/") + kProductIdW + L"/";
  if (!make && !IsDirectory(folder)) return {};
  return PrepareOwnFolder(folder) ? folder : std::wstring();
}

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
  if (fd < 0) return ::unlink(native.c_str()) == 0 || errno == ENOENT;
  RemoveContents(fd);
  ::close(fd);
  return ::rmdir(native.c_str()) == 0;
}

bool RemoveEmptyFolder(const std::wstring& folder) { return ::rmdir(Native(folder).c_str()) == 0; }

bool LastErrorIsDiskFull() { return errno == ENOSPC || errno == EDQUOT; }

std::wstring PathKey(const std::wstring& path) { return path; }
