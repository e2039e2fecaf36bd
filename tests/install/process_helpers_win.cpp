#include <windows.h>

#include <cstddef>
#include <vector>

#include "tests/install/process_helpers.h"

bool DesktopShellPresent() { return GetShellWindow() != nullptr; }

bool RunProgram(const std::wstring& program, const std::wstring& folder, bool wait,
                const std::wstring& argument) {
  std::wstring command = L"\"" + program + L"\"";
  if (!argument.empty()) command += L" " + argument;
  std::vector<wchar_t> writable(command.begin(), command.end());
  writable.push_back(L'\0');
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.c_str(), &startup, &process)) {
    return false;
  }
  DWORD code = 0;
  if (wait) {
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &code);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code == 0;
}

bool UninstallerDeclinesUnasked() { return false; }

namespace {

// The layout of a mount-point reparse record, as FSCTL_SET_REPARSE_POINT
// takes it: a header, then the substitute and print names, each ended by
// a NUL that the lengths leave out.
struct MountPointRecord {
  DWORD tag;
  WORD dataLength;
  WORD reserved;
  WORD substituteOffset;
  WORD substituteLength;
  WORD printOffset;
  WORD printLength;
  wchar_t names[1];
};

struct HandleCloser {
  HANDLE handle;
  ~HandleCloser() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

}  // namespace

bool MakeFolderLink(const std::wstring& link, const std::wstring& target) {
  std::wstring print = target;
  while (!print.empty() && (print.back() == L'\\' || print.back() == L'/')) print.pop_back();
  const std::wstring substitute = L"\\??\\" + print;
  if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
  HandleCloser folder{CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
  if (folder.handle == INVALID_HANDLE_VALUE) return false;
  const std::size_t names = (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
  std::vector<char> bytes(offsetof(MountPointRecord, names) + names, 0);
  auto* record = reinterpret_cast<MountPointRecord*>(bytes.data());
  record->tag = 0xA0000003;  // a mount point (junction)
  record->dataLength = static_cast<WORD>(bytes.size() - 8);
  record->substituteOffset = 0;
  record->substituteLength = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
  record->printOffset = static_cast<WORD>((substitute.size() + 1) * sizeof(wchar_t));
  record->printLength = static_cast<WORD>(print.size() * sizeof(wchar_t));
  wchar_t* out = reinterpret_cast<wchar_t*>(bytes.data() + offsetof(MountPointRecord, names));
  substitute.copy(out, substitute.size());
  print.copy(out + substitute.size() + 1, print.size());
  DWORD returned = 0;
  const DWORD kSetReparsePoint = 0x000900A4;
  return DeviceIoControl(folder.handle, kSetReparsePoint, bytes.data(), static_cast<DWORD>(bytes.size()),
                         nullptr, 0, &returned, nullptr) != 0;
}
