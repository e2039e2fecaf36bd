/*
 * Starts programs with CreateProcessW and makes folder links for the end-to-end tests on Windows.
 * A link is first tried as a junction, written by hand as a reparse record on a new folder; if the
 * system refuses the record, the folder is removed and a symbolic link takes its place.
 */
#include <windows.h>
#include <winioctl.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/install/process_helpers.h"

bool DesktopShellPresent() { return GetShellWindow() != nullptr; }

bool RunProgram(const std::wstring& program, const std::wstring& folder, bool wait,
                const std::wstring& argument) {
  // No application name is passed, so the program is read from the command line; without the
  // quotes a path with blanks would be split.
  std::wstring command = L"\"" + program + L"\"";
  if (!argument.empty()) command += L" " + argument;
  // CreateProcessW may write into the command line, so it gets a modifiable copy with its own NUL.
  std::vector<wchar_t> writable(command.begin(), command.end());
  writable.push_back(L'\0');
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.c_str(), &startup, &process)) {
    return false;
  }
  // Stays 0 when the end is not waited for, so a successful start returns true.
  DWORD code = 0;
  if (wait) {
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &code);
  }
  // Closing the handles does not end the program; it only releases them here.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code == 0;
}

bool UninstallerDeclinesUnasked() { return false; }

bool MakeFolderLink(const std::wstring& link, const std::wstring& target) {
  // A junction: a new empty folder given a mount-point reparse record (a
  // header, then the substitute and print names, each ended by a NUL the
  // lengths leave out).
  if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
  // Backup semantics are required to open a folder at all, and the reparse flag opens the folder
  // itself instead of following a link.
  HANDLE dir = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (dir == INVALID_HANDLE_VALUE) return false;
  std::wstring print = target;
  while (!print.empty() && (print.back() == L'\\' || print.back() == L'/')) print.pop_back();
  std::wstring substitute = L"\\??\\" + print;
  std::vector<wchar_t> names(substitute.begin(), substitute.end());
  names.push_back(0);
  names.insert(names.end(), print.begin(), print.end());
  names.push_back(0);
  // Eight bytes hold tag, data length and a reserved field, eight more the offset and length of
  // the two names. For C:\ab the names take 9 + 1 + 5 + 1 = 16 characters, so the buffer has 48
  // bytes.
  std::vector<BYTE> buffer(8 + 8 + names.size() * sizeof(wchar_t));
  BYTE* p = buffer.data();
  auto put16 = [](BYTE* at, unsigned v) {
    at[0] = static_cast<BYTE>(v & 0xff);
    at[1] = static_cast<BYTE>(v >> 8);
  };
  std::uint32_t tag = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(p, &tag, 4);
  // The data length leaves out the first eight bytes: 40 of the 48 for C:\ab.
  put16(p + 4, static_cast<unsigned>(buffer.size() - 8));
  // Offsets and lengths are in bytes, counted from the start of the names. For C:\ab they are 0
  // and 18 for the substitute name, 20 and 10 for the print name.
  put16(p + 8, 0);
  put16(p + 10, static_cast<unsigned>(substitute.size() * sizeof(wchar_t)));
  put16(p + 12, static_cast<unsigned>((substitute.size() + 1) * sizeof(wchar_t)));
  put16(p + 14, static_cast<unsigned>(print.size() * sizeof(wchar_t)));
  std::memcpy(p + 16, names.data(), names.size() * sizeof(wchar_t));
  DWORD returned = 0;
  BOOL ok = DeviceIoControl(dir, FSCTL_SET_REPARSE_POINT, buffer.data(),
                            static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr);
  // Closed before the folder may be removed below, since a folder with an open handle does not go
  // away until the handle is closed.
  CloseHandle(dir);
  if (ok) return true;
  // A system without junctions: a symbolic link to the folder, when it
  // makes one that leads there (Wine 8 reports success for a link it
  // cannot follow).
  RemoveDirectoryW(link.c_str());
  if (!CreateSymbolicLinkW(link.c_str(), print.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY)) return false;
  // The trailing separator makes the system resolve the link, so this succeeds only if the link
  // leads to a folder.
  if (GetFileAttributesW((link + L"\\").c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  RemoveDirectoryW(link.c_str());
  DeleteFileW(link.c_str());
  return false;
}
