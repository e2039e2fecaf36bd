#include "install/package/package_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sys/path.h"
#include "sys/text.h"

// An open descriptor of the folder with an exclusive lock on it: a later
// run that can take the lock knows no run holds the folder any more.
struct PackageFolder::Lock {
  int fd = -1;
  ~Lock() {
    if (fd >= 0) ::close(fd);
  }
};

namespace {

// Removes the files of the folder open at `fd` and then the folder. The
// folder only ever holds files (the package, files moved aside).
void RemoveFolderContents(int fd) {
  int list_fd = ::dup(fd);
  if (list_fd < 0) return;
  DIR* dir = ::fdopendir(list_fd);
  if (!dir) {
    ::close(list_fd);
    return;
  }
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  for (const std::string& name : names) ::unlinkat(fd, name.c_str(), 0);
}

bool IsRunFolderName(const std::string& name, const std::string& prefix) {
  return name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0;
}

// Folders of earlier runs that ended without removing theirs (killed,
// power lost): removed unless a running installer still holds one.
void RemoveLeftovers(const std::string& temp, const std::string& prefix) {
  DIR* dir = ::opendir(temp.c_str());
  if (!dir) return;
  std::vector<std::string> candidates;
  while (dirent* entry = ::readdir(dir)) {
    if (IsRunFolderName(entry->d_name, prefix)) candidates.push_back(entry->d_name);
  }
  ::closedir(dir);
  for (const std::string& name : candidates) {
    std::string path = temp + name;
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    bool ours = ::fstat(fd, &st) == 0 && st.st_uid == ::getuid();
    if (ours && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      RemoveFolderContents(fd);
      ::rmdir(path.c_str());
    }
    ::close(fd);
  }
}

}  // namespace

std::unique_ptr<PackageFolder> PackageFolder::Create(const std::wstring& tempFolder,
                                                     const std::wstring& stem) {
  if (tempFolder.empty() || stem.empty()) return nullptr;
  const std::string temp = WideToUtf8(WithTrailingSeparator(tempFolder));
  std::string prefix = WideToUtf8(stem) + ".";
  RemoveLeftovers(temp, prefix);

  std::string pattern = temp + prefix + "XXXXXX";
  if (!::mkdtemp(&pattern[0])) return nullptr;
  auto lock = std::make_unique<Lock>();
  lock->fd = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (lock->fd < 0 || ::flock(lock->fd, LOCK_EX | LOCK_NB) != 0) {
    ::rmdir(pattern.c_str());
    return nullptr;
  }
  std::string package_name = WideToUtf8(stem) + ".zip";
  int file = ::openat(lock->fd, package_name.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (file < 0) {
    ::rmdir(pattern.c_str());
    return nullptr;
  }
  ::close(file);
  std::wstring path = Utf8ToWide(pattern + "/");
  return std::unique_ptr<PackageFolder>(
      new PackageFolder(path, path + stem + L".zip", std::move(lock)));
}

PackageFolder::PackageFolder(std::wstring path, std::wstring package, std::unique_ptr<Lock> lock)
    : path_(std::move(path)), package_(std::move(package)), lock_(std::move(lock)) {}

PackageFolder::~PackageFolder() {
  RemoveFolderContents(lock_->fd);
  ::rmdir(WideToUtf8(WithoutTrailingSeparators(path_)).c_str());
}

PackageHold::PackageHold(const std::wstring& path) : path_(path), held_(true) {}

PackageHold::~PackageHold() = default;

void PackageHold::Release() {}

void PackageHold::Remove() {
  if (!path_.empty()) ::unlink(WideToUtf8(path_).c_str());
  path_.clear();
}
