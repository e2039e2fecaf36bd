#include "install/item_file.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <io.h>
#include <fcntl.h>

#include "sys/os.h"

namespace {

constexpr DWORD kDosAttributeMask =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// Closes a Win32 handle when it goes out of scope.
struct HandleCloser {
  HANDLE handle;
  ~HandleCloser() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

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

}  // namespace

ScopedFile CreateItemFile(const std::wstring& path) {
  // No sharing while the item is written; CREATE_ALWAYS replaces a file
  // that is there (and fails for a read-only or running one).
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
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

void ApplyItemMetadata(const std::wstring& path, const ItemMetadata& meta) {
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
  if (have_times) {
    HandleCloser file{CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (file.handle != INVALID_HANDLE_VALUE) SetFileTime(file.handle, &created, &accessed, &modified);
  }
  // The attribute bits last: a read-only file no longer takes new times.
  DWORD attributes = meta.externalAttributes & kDosAttributeMask;
  if (attributes != 0) SetFileAttributesW(path.c_str(), attributes);
}

bool CreateItemFolder(const std::wstring& path) { return CreateDirectoryTree(path); }
