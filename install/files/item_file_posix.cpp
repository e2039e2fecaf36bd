#include "install/files/item_file.h"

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
  // The items of a package mostly share a few times, and mktime looks at
  // the time zone file on the disk each call: the last answer is kept.
  thread_local std::uint32_t lastDos = 0;
  thread_local std::time_t lastTime = static_cast<std::time_t>(-1);
  thread_local bool known = false;
  if (known && dos == lastDos) return lastTime;
  std::tm tm{};
  tm.tm_year = static_cast<int>((dos >> 25) & 0x7f) + 80;
  tm.tm_mon = static_cast<int>((dos >> 21) & 0x0f) - 1;
  tm.tm_mday = static_cast<int>((dos >> 16) & 0x1f);
  tm.tm_hour = static_cast<int>((dos >> 11) & 0x1f);
  tm.tm_min = static_cast<int>((dos >> 5) & 0x3f);
  tm.tm_sec = static_cast<int>((dos & 0x1f) * 2);
  tm.tm_isdst = -1;  // DOS times are local times
  lastTime = std::mktime(&tm);
  lastDos = dos;
  known = true;
  return lastTime;
}

// The permission bits an item gets from the mode stored in the archive;
// 0 keeps the bits the file was created with.
unsigned ItemPermissionBits(unsigned storedMode) {
  if (S_ISLNK(storedMode)) return 0644;
  if ((storedMode & 0777) == 0) return 0;
  // Group and others never get write access, whatever the archive says.
  return (storedMode & 0700) | (storedMode & 0055);
}

// The bits FinishItemFile gives, 0 for none.
unsigned BitsFor(const ItemMetadata& meta) {
  return meta.madeBy == kMadeByUnix ? ItemPermissionBits(meta.externalAttributes >> 16) : 0;
}

std::time_t ModifiedFor(const ItemMetadata& meta) {
  return meta.hasUnixTimes ? static_cast<std::time_t>(meta.modifiedUnix) : DosToUnixTime(meta.dosDateTime);
}

std::time_t AccessedFor(const ItemMetadata& meta) {
  return meta.hasAccessed ? static_cast<std::time_t>(meta.accessedUnix) : ModifiedFor(meta);
}

}  // namespace

bool ItemFinishDiffers(const ItemMetadata& applied, const ItemMetadata& wanted) {
  const unsigned bits = BitsFor(wanted);
  return (bits != 0 && bits != BitsFor(applied)) || ModifiedFor(applied) != ModifiedFor(wanted) ||
         AccessedFor(applied) != AccessedFor(wanted);
}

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

bool FinishItemFile(ScopedFile file, const std::wstring&, const ItemMetadata& meta) {
  // Flushed first, so no later write changes the times set below.
  bool ok = std::fflush(file.get()) == 0;
  int fd = ::fileno(file.get());
  if (meta.madeBy == kMadeByUnix) {
    unsigned bits = ItemPermissionBits(meta.externalAttributes >> 16);
    if (bits != 0) ::fchmod(fd, static_cast<mode_t>(bits));
  }
  std::time_t modified = ModifiedFor(meta);
  if (modified != static_cast<std::time_t>(-1)) {
    timespec times[2];
    times[0].tv_sec = AccessedFor(meta);
    times[0].tv_nsec = 0;
    times[1].tv_sec = modified;
    times[1].tv_nsec = 0;
    ::futimens(fd, times);
  }
#ifdef SYNC_FILE_RANGE_WRITE
  // The disk gets the data now, while the download goes on, so the one
  // flush before the commit (FlushFolderToDisk) finds little left to write.
  // Only starts the write-back; never waits for it.
  ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
  return std::fclose(file.release()) == 0 && ok;
}

bool RefinishItemFile(const std::wstring& path, const ItemMetadata& applied,
                      const ItemMetadata& wanted) {
  const std::string native = WideToUtf8(path);
  bool ok = true;
  const unsigned bits = BitsFor(wanted);
  if (bits != 0 && bits != BitsFor(applied)) {
    ok = ::chmod(native.c_str(), static_cast<mode_t>(bits)) == 0;
  }
  const std::time_t modified = ModifiedFor(wanted);
  if (modified != static_cast<std::time_t>(-1) &&
      (modified != ModifiedFor(applied) || AccessedFor(wanted) != AccessedFor(applied))) {
    timespec times[2] = {{AccessedFor(wanted), 0}, {modified, 0}};
    ok = ::utimensat(AT_FDCWD, native.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0 && ok;
  }
  return ok;
}

bool IsLinkOrReparsePoint(const std::wstring& path) {
  struct stat st;
  return ::lstat(WideToUtf8(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool CreateItemFolder(const std::wstring& path) { return CreateDirectoryTree(path); }
