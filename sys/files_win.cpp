#include "sys/files.h"

#include <windows.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <fcntl.h>
#include <io.h>

#include "sys/path.h"
#include "sys/scoped_handle_win.h"
#include "sys/text.h"

std::string NativePath(const std::wstring& path) { return WideToUtf8(path); }

ScopedFile OpenFile(const std::wstring& path, const char* mode) {
  std::wstring wide_mode = Utf8ToWide(mode);
  return ScopedFile(_wfopen(path.c_str(), wide_mode.c_str()));
}

ScopedFile OpenOwnFileForAppend(const std::wstring& path) {
  // Opened as the reparse point itself when it is one, so a link or
  // junction put in its place is looked at, never followed; then refused.
  // Shared for reading and writing as the C library shares a file: an
  // installer still waiting for the endpoint's answers keeps its log open,
  // and the next run's must still open it.
  HANDLE handle = CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  BY_HANDLE_FILE_INFORMATION info{};
  // Judged on the open handle rather than the path, so the file checked is the one written to. A
  // second hard link makes the count 2 and is refused.
  if (!GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
      info.nNumberOfLinks != 1) {
    CloseHandle(handle);
    return nullptr;
  }
  // On success the descriptor owns the handle, and later the stream owns the descriptor. Each
  // failure path closes only the current owner; closing both would release the handle twice.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_APPEND | _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "ab");
  if (!file) _close(fd);  // closes the handle too
  return ScopedFile(file);
}

bool SeekFile(std::FILE* file, std::int64_t offset) {
  return offset >= 0 && _fseeki64(file, offset, SEEK_SET) == 0;
}

std::int64_t QueryOpenFileLength(std::FILE* file) {
  return _filelengthi64(_fileno(file));
}

// Flushing comes first: buffered bytes written after the cut could lengthen the file again.
bool TruncateOpenFile(std::FILE* file, std::int64_t length) {
  return length >= 0 && std::fflush(file) == 0 && _chsize_s(_fileno(file), length) == 0;
}

bool WriteFileDurably(const std::wstring& path, const std::string& bytes) {
  if (path.empty()) return false;
  std::wstring temp = path + FormatWideText(L".%lu.tmp", GetCurrentProcessId());
  bool ok = false;
  {
    ScopedHandle file(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) return false;
    ok = true;
    std::size_t written = 0;
    while (ok && written < bytes.size()) {
      DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 20));
      DWORD done = 0;
      if (!WriteFile(file.get(), bytes.data() + written, chunk, &done, nullptr) || done == 0) ok = false;
      else written += done;
    }
    ok = FlushFileBuffers(file.get()) != FALSE && ok;
  }
  if (ok && MoveFileExW(temp.c_str(), path.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE) {
    return true;
  }
  DeleteFileW(temp.c_str());
  return false;
}

bool PathExists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsDirectory(const std::wstring& path) {
  return PathIsDirectoryW(path.c_str()) == FILE_ATTRIBUTE_DIRECTORY;
}

std::int64_t QueryFileSize(const std::wstring& path) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(path.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return -1;
  FindClose(find);
  // Widened before the shift, since a 32-bit value cannot be shifted by 32. High 1 and low 5 give
  // 4294967301.
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
                                   data.nFileSizeLow);
}

std::vector<std::wstring> ListFolder(const std::wstring& folder) {
  std::vector<std::wstring> names;
  if (folder.empty()) return names;
  std::wstring pattern = folder;
  pattern = WithTrailingSeparator(pattern);
  pattern += L'*';
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(pattern.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return names;
}

bool RemoveFile(const std::wstring& path) { return DeleteFileW(path.c_str()) != FALSE; }

bool CreateSingleDirectory(const std::wstring& path) {
  return CreateDirectoryW(path.c_str(), nullptr) != FALSE;
}

bool RenamePath(const std::wstring& from, const std::wstring& to) {
  return _wrename(from.c_str(), to.c_str()) == 0;
}

// Across volumes the system copies a file and deletes the source; a folder moves only within its
// volume.
bool MovePath(const std::wstring& from, const std::wstring& to) {
  return MoveFileW(from.c_str(), to.c_str()) != FALSE;
}

// The null target turns the delayed move into a delete. True means the request was recorded; the
// file stays until the restart.
bool ScheduleDeleteAtReboot(const std::wstring& path) {
  return MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
}
