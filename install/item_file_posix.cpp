#include "install/item_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "sys/os.h"
#include "sys/text.h"

namespace {

constexpr unsigned kMadeByUnix = 3;

std::time_t DosToUnixTime(std::uint32_t dos) {
  std::tm tm{};
  tm.tm_year = static_cast<int>((dos >> 25) & 0x7f) + 80;
  tm.tm_mon = static_cast<int>((dos >> 21) & 0x0f) - 1;
  tm.tm_mday = static_cast<int>((dos >> 16) & 0x1f);
  tm.tm_hour = static_cast<int>((dos >> 11) & 0x1f);
  tm.tm_min = static_cast<int>((dos >> 5) & 0x3f);
  tm.tm_sec = static_cast<int>((dos & 0x1f) * 2);
  tm.tm_isdst = -1;  // DOS times are local times
  return std::mktime(&tm);
}

}  // namespace

ScopedFile CreateItemFile(const std::wstring& path) {
  // O_NOFOLLOW: a link left at the target is never written through.
  int fd = ::open(WideToUtf8(path).c_str(),
                  O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "wb");
  if (!file) {
    ::close(fd);
    return nullptr;
  }
  return ScopedFile(file);
}

void ApplyItemMetadata(const std::wstring& path, const ItemMetadata& meta) {
  std::string native = WideToUtf8(path);
  if (meta.madeBy == kMadeByUnix) {
    mode_t mode = static_cast<mode_t>(meta.externalAttributes >> 16);
    if (S_ISLNK(mode)) {
      ::chmod(native.c_str(), 0644);
    } else if (mode & 0777) {
      ::chmod(native.c_str(), mode & 0777);
    }
  }
  timespec times[2];
  std::time_t modified =
      meta.hasUnixTimes ? static_cast<std::time_t>(meta.modifiedUnix) : DosToUnixTime(meta.dosDateTime);
  if (modified == static_cast<std::time_t>(-1)) return;
  times[0].tv_sec = meta.hasAccessed ? static_cast<std::time_t>(meta.accessedUnix) : modified;
  times[0].tv_nsec = 0;
  times[1].tv_sec = modified;
  times[1].tv_nsec = 0;
  ::utimensat(AT_FDCWD, native.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

bool CreateItemFolder(const std::wstring& path) { return CreateDirectoryTree(path); }
