#include "install/files/item_file.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <io.h>
#include <fcntl.h>
#include <utility>

#include "sys/os.h"

namespace {

constexpr DWORD kDosAttributeMask =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

FILETIME UnixToFileTime(std::int64_t seconds) {
  ULARGE_INTEGER value;
  value.QuadPart = static_cast<ULONGLONG>((seconds + 11644473600LL) * 10000000LL);
  FILETIME ft;
  ft.dwLowDateTime = value.LowPart;
  ft.dwHighDateTime = value.HighPart;
  return ft;
}

bool DosToFileTime(std::uint32_t dos, FILETIME* utc) {
  FILETIME local;
  if (!DosDateTimeToFileTime(static_cast<WORD>(dos >> 16), static_cast<WORD>(dos & 0xffff), &local)) {
    return false;
  }
  return LocalFileTimeToFileTime(&local, utc) != FALSE;
}

// The times FinishItemFile gives (modified, accessed, created, as 64-bit
// counts; 0 for none).
struct ItemTimes {
  ULONGLONG modified = 0, accessed = 0, created = 0;
  bool operator!=(const ItemTimes& o) const {
    return modified != o.modified || accessed != o.accessed || created != o.created;
  }
};

ULONGLONG Count(const FILETIME& ft) {
  return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

ItemTimes TimesFor(const ItemMetadata& meta) {
  FILETIME modified{};
  if (meta.hasUnixTimes) modified = UnixToFileTime(meta.modifiedUnix);
  else if (!DosToFileTime(meta.dosDateTime, &modified)) return {};
  ItemTimes times;
  times.modified = Count(modified);
  times.accessed = meta.hasAccessed ? Count(UnixToFileTime(meta.accessedUnix)) : times.modified;
  times.created = meta.hasCreated ? Count(UnixToFileTime(meta.createdUnix)) : times.modified;
  return times;
}

}  // namespace

bool ItemFinishDiffers(const ItemMetadata& applied, const ItemMetadata& wanted) {
  const DWORD bits = wanted.externalAttributes & kDosAttributeMask;
  return (bits != 0 && bits != (applied.externalAttributes & kDosAttributeMask)) ||
         TimesFor(applied) != TimesFor(wanted);
}

ScopedFile CreateItemFile(const std::wstring& path) {
  // No sharing while the item is written. Created new where nothing is;
  // a file that is there is opened as itself (a link or junction swapped
  // in after the checks is opened as the reparse point, never followed),
  // judged and only then emptied, so neither a link nor a second name of
  // a file elsewhere (a hard link) ever receives the item. A read-only or
  // running file fails to open, as before.
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, flags, nullptr);
  bool existed = false;
  if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
    existed = true;
    handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, flags, nullptr);
  }
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
      info.nNumberOfLinks != 1 || (existed && !SetEndOfFile(handle))) {
    CloseHandle(handle);
    return nullptr;
  }
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "wb");
  if (!file) {
    _close(fd);
    return nullptr;
  }
  return ScopedFile(file);
}

bool FinishItemFile(ScopedFile file, const std::wstring& path, const ItemMetadata& meta) {
  // Flushed first, so no later write changes the times set below.
  bool ok = std::fflush(file.get()) == 0;
  FILETIME modified{}, accessed{}, created{};
  bool have_times;
  if (meta.hasUnixTimes) {
    modified = UnixToFileTime(meta.modifiedUnix);
    have_times = true;
  } else {
    have_times = DosToFileTime(meta.dosDateTime, &modified);
  }
  accessed = meta.hasAccessed ? UnixToFileTime(meta.accessedUnix) : modified;
  created = meta.hasCreated ? UnixToFileTime(meta.createdUnix) : modified;
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file.get())));
  if (have_times && handle != INVALID_HANDLE_VALUE) SetFileTime(handle, &created, &accessed, &modified);
  ok = std::fclose(file.release()) == 0 && ok;
  // The attribute bits last: a read-only file no longer takes new times.
  DWORD attributes = meta.externalAttributes & kDosAttributeMask;
  if (ok && attributes != 0) SetFileAttributesW(path.c_str(), attributes);
  return ok;
}

bool RefinishItemFile(const std::wstring& path, const ItemMetadata& applied,
                      const ItemMetadata& wanted) {
  if (!(TimesFor(applied) != TimesFor(wanted))) {
    // Only the attribute bits differ: no need to open the file again.
    const DWORD attributes = wanted.externalAttributes & kDosAttributeMask;
    return attributes == 0 || SetFileAttributesW(path.c_str(), attributes) != FALSE;
  }
  ScopedFile file = OpenFile(path, "r+b");
  return file && FinishItemFile(std::move(file), path, wanted);
}

bool IsLinkOrReparsePoint(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool CreateItemFolder(const std::wstring& path) {
  // The shell call also reports success when a file of that name is there.
  return CreateDirectoryTree(path) && IsDirectory(path);
}
