#include <windows.h>

#include "install/files/folder_walk.h"
#include "sys/path.h"

namespace {

// The system's final form of `path`, links followed; empty when it cannot
// be told.
std::wstring FinalPath(const std::wstring& path) {
  HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  std::wstring buffer(32768, L'\0');
  // Looked up: the call is missing before Vista, where the installer
  // still loads.
  using GetFinalPath = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  auto final_path = kernel ? reinterpret_cast<GetFinalPath>(reinterpret_cast<void*>(
                                 GetProcAddress(kernel, "GetFinalPathNameByHandleW")))
                           : nullptr;
  DWORD length = final_path ? final_path(handle, &buffer[0], 32768, FILE_NAME_NORMALIZED) : 0;
  CloseHandle(handle);
  if (length == 0 || length >= 32768) return {};
  buffer.resize(length);
  CharUpperBuffW(&buffer[0], length);
  return buffer;
}

}  // namespace

bool LeadsElsewhere(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos || slash + 1 >= path.size()) return false;
  const std::wstring self = FinalPath(path);
  const std::wstring parent = FinalPath(path.substr(0, slash + 1));
  if (self.empty() || parent.empty()) return false;
  std::wstring name = path.substr(slash + 1);
  CharUpperBuffW(&name[0], static_cast<DWORD>(name.size()));
  return self != WithTrailingSeparator(parent) + name;
}
