#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "product/profile.h"
#include "install/files/cache_files.h"
#include "sys/path.h"
#include "sys/posix_env.h"
#include "sys/text.h"

std::wstring DownloadCacheFolder() {
  const std::string cache = XdgCacheHome();
  if (cache.empty() || cache[0] != '/') return {};
  return Utf8ToWide(cache + "/") + kProductIdW + L"/";
}

bool PrepareOwnFolder(const std::wstring& folder) {
  const std::string path = NativePath(WithoutTrailingSeparators(folder));
  // The parents as any folder is made; the last one for the user alone.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    ::mkdir(path.substr(0, slash).c_str(), 0755);
  }
  ::mkdir(path.c_str(), 0700);
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 077) == 0;
}

ScopedFile OpenOwnFileForReading(const std::wstring& path, std::int64_t& ageSeconds) {
  // Non-blocking only while opening: a fifo in the file's place would hold
  // the open until someone writes to it.
  const int fd = ::open(NativePath(path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      st.st_nlink != 1 || (st.st_mode & 077) != 0 || ::fcntl(fd, F_SETFL, 0) != 0) {
    ::close(fd);
    return nullptr;
  }
  ageSeconds = static_cast<std::int64_t>(std::time(nullptr)) - st.st_mtime;
  std::FILE* file = ::fdopen(fd, "rb");
  if (!file) ::close(fd);
  return ScopedFile(file);
}

ScopedFile CreateOwnFile(const std::wstring& path) {
  const std::string native = NativePath(path);
  ::unlink(native.c_str());
  const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "wb");
  if (!file) ::close(fd);
  return ScopedFile(file);
}
