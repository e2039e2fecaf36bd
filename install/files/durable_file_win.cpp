#include "install/files/durable_file.h"

#include <windows.h>

#include <algorithm>

#include "sys/text.h"

namespace {

struct HandleCloser {
  HANDLE handle;
  ~HandleCloser() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

}  // namespace

bool WriteFileDurably(const std::wstring& path, const std::string& bytes) {
  if (path.empty()) return false;
  std::wstring temp = path + FormatWideText(L".%lu.tmp", GetCurrentProcessId());
  bool ok = false;
  {
    HandleCloser file{CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (file.handle == INVALID_HANDLE_VALUE) return false;
    ok = true;
    std::size_t written = 0;
    while (ok && written < bytes.size()) {
      DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 20));
      DWORD done = 0;
      if (!WriteFile(file.handle, bytes.data() + written, chunk, &done, nullptr) || done == 0) ok = false;
      else written += done;
    }
    ok = FlushFileBuffers(file.handle) != FALSE && ok;
  }
  if (ok && MoveFileExW(temp.c_str(), path.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE) {
    return true;
  }
  DeleteFileW(temp.c_str());
  return false;
}
