// Owners of the two kinds of Windows handle the program's security and
// file code holds: a kernel handle (closed with CloseHandle; null and
// INVALID_HANDLE_VALUE hold nothing) and a LocalAlloc block the system
// hands back (a security descriptor, a SID string); and the one way that
// code opens a folder it is about to trust. Windows only.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

struct HandleCloser {
  void operator()(HANDLE handle) const {
    if (handle && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};
using ScopedHandle = std::unique_ptr<void, HandleCloser>;

struct LocalFreer {
  void operator()(void* memory) const { LocalFree(memory); }
};
using ScopedLocal = std::unique_ptr<void, LocalFreer>;

// Opens the folder at `path` as itself (a reparse point is opened, not
// followed) for reading its security and attributes; an empty handle
// unless it is a plain folder.
inline ScopedHandle OpenPlainFolder(const std::wstring& path) {
  ScopedHandle handle(CreateFileW(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                  nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (handle.get() == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle.get(), &info) ||
      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return ScopedHandle();
  }
  return handle;
}
