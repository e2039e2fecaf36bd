#include "install/package/package_folder.h"

#include <windows.h>
#include <sddl.h>

#include <cstdint>
#include <cwchar>
#include <random>

#include "sys/path.h"
#include "sys/private_security_win.h"
#include "sys/text.h"

// The folder held open for the whole run without delete sharing: while
// the run holds it, nobody can rename or delete it (not even with the
// delete-child right on the temporary folder that every user has on
// what lies in their own temporary folder), so what is verified and
// extracted stays in the folder that was made for it. It asks for no
// right to delete (a handle that may delete would refuse the moves into
// the folder that the extraction makes); what identifies the folder is
// kept, so that only this very folder is deleted at the end.
struct PackageFolder::Lock {
  HANDLE handle = INVALID_HANDLE_VALUE;
  DWORD volume = 0;
  std::uint64_t index = 0;
  ~Lock() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

namespace {

constexpr int kNameAttempts = 16;

std::wstring RandomSuffix() {
  std::random_device source;
  std::uint32_t value = source();
  return FormatWideText(L"%08X", static_cast<unsigned>(value));
}

// Creates `path` with the installer's private access list; false when it exists already
// or cannot be made.
bool CreatePrivateFolder(const std::wstring& path) {
  // Nobody but the installer's own rights may write, rename or delete
  // there, nor plant a link or junction (sys/private_security_win.h).
  ScopedLocal descriptor = PrivateSecurityDescriptor();
  if (!descriptor) return false;
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
  return CreateDirectoryW(path.c_str(), &attributes) != FALSE;
}

// Marks what `handle` (opened with DELETE) is open on for deletion as its
// last handle closes. Through ntdll, which has the call on every version
// of Windows the installer runs on (the kernel32 one came with Vista).
bool MarkForDeletion(HANDLE handle) {
  struct StatusBlock {
    void* status;
    ULONG_PTR information;
  };
  using SetInformation = LONG(WINAPI*)(HANDLE, StatusBlock*, void*, ULONG, int);
  constexpr int kDispositionInformation = 13;
  static const auto set = reinterpret_cast<SetInformation>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtSetInformationFile")));
  StatusBlock status{};
  BOOLEAN remove = TRUE;
  return set && set(handle, &status, &remove, sizeof remove, kDispositionInformation) >= 0;
}

// Opens `path` as itself (a link or junction is never followed) with
// DELETE access; INVALID_HANDLE_VALUE when it cannot.
HANDLE OpenForDeletion(const std::wstring& path, DWORD share) {
  return CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, share, nullptr, OPEN_EXISTING,
                     FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

std::uint64_t FileIndex(const BY_HANDLE_FILE_INFORMATION& info) {
  return (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

// Deletes the entry at `path` through a handle of its own.
void DeleteThroughHandle(const std::wstring& path) {
  HANDLE file = OpenForDeletion(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  if (file == INVALID_HANDLE_VALUE) return;
  MarkForDeletion(file);
  CloseHandle(file);
}

// Deletes the files in `folder` (ending in a separator), each through a
// handle of its own. Only files are put in a package folder; a link or
// junction goes as itself.
void RemoveEntries(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + L"*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      DeleteThroughHandle(folder + found.cFileName);
    }
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

bool IsPlainFolder(const BY_HANDLE_FILE_INFORMATION& info) {
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Deletes `folder` when it is a folder (not a link), with its files first
// when `entriesFirst`. Nothing goes while a running installer holds it:
// opening it to delete fails (that installer's handle shares no deleting).
void RemoveUnheldFolder(const std::wstring& folder, bool entriesFirst) {
  HANDLE self = OpenForDeletion(folder, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  if (self == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool plain = GetFileInformationByHandle(self, &info) && IsPlainFolder(info);
  if (plain && !entriesFirst) MarkForDeletion(self);
  CloseHandle(self);
  // The entries go while no handle of ours is open on the folder.
  if (plain && entriesFirst) {
    RemoveEntries(folder + L"\\");
    RemoveUnheldFolder(folder, false);
  }
}

// Folders "<stem>.<8 hex digits>" of earlier runs that ended without
// removing theirs (killed, power lost) go with what they hold, unless a
// running installer holds one.
void RemoveLeftovers(const std::wstring& parent, const std::wstring& stem) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((parent + stem + L".????????").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const wchar_t* suffix = found.cFileName + stem.size() + 1;
    bool hex = std::wcslen(suffix) == 8;
    for (const wchar_t* c = suffix; hex && *c; ++c) {
      hex = (*c >= L'0' && *c <= L'9') || (*c >= L'A' && *c <= L'F');
    }
    if (hex) RemoveUnheldFolder(parent + found.cFileName, true);
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

}  // namespace

std::unique_ptr<PackageFolder> PackageFolder::Create(const std::wstring& tempFolder,
                                                     const std::wstring& stem) {
  if (tempFolder.empty() || stem.empty()) return nullptr;
  const std::wstring temp = WithTrailingSeparator(tempFolder);
  RemoveLeftovers(temp, stem);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::wstring folder = temp + stem + L"." + RandomSuffix();
    if (!CreatePrivateFolder(folder)) {
      if (GetLastError() == ERROR_ALREADY_EXISTS) continue;  // never reuse a folder
      return nullptr;
    }
    auto lock = std::make_unique<Lock>();
    lock->handle = CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY,
                               FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    if (lock->handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(lock->handle, &info) ||
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      lock.reset();
      RemoveDirectoryW(folder.c_str());
      return nullptr;
    }
    lock->volume = info.dwVolumeSerialNumber;
    lock->index = FileIndex(info);
    std::wstring path = folder + L"\\";
    std::wstring package = path + stem + L".zip";
    HANDLE file = CreateFileW(package.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      lock.reset();
      RemoveDirectoryW(folder.c_str());
      return nullptr;
    }
    CloseHandle(file);
    return std::unique_ptr<PackageFolder>(new PackageFolder(path, package, std::move(lock)));
  }
  return nullptr;
}

PackageFolder::PackageFolder(std::wstring path, std::wstring package, std::unique_ptr<Lock> lock)
    : path_(std::move(path)), package_(std::move(package)), lock_(std::move(lock)) {}

PackageFolder::~PackageFolder() {
  // Files moved aside that are still in use go at the next restart (each
  // was scheduled when it was moved); the folder follows them.
  RemoveEntries(path_);
  // Then the folder itself, when it is still the one made and is empty.
  const std::wstring folder = path_.substr(0, path_.size() - 1);
  const DWORD volume = lock_->volume;
  const std::uint64_t index = lock_->index;
  lock_.reset();
  HANDLE self = OpenForDeletion(folder, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  if (self == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool same = GetFileInformationByHandle(self, &info) && IsPlainFolder(info) &&
                    info.dwVolumeSerialNumber == volume && FileIndex(info) == index;
  const bool goes = same && MarkForDeletion(self);
  CloseHandle(self);
  if (same && !goes) MoveFileExW(folder.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

PackageHold::PackageHold(const std::wstring& path) : path_(path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  file_.handle = file;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
      info.nNumberOfLinks != 1) {
    Release();
    return;
  }
  file_.volume = info.dwVolumeSerialNumber;
  file_.index = FileIndex(info);
  held_ = true;
}

PackageHold::~PackageHold() { Release(); }

void PackageHold::Release() {
  if (file_.handle) CloseHandle(static_cast<HANDLE>(file_.handle));
  file_.handle = nullptr;
}

void PackageHold::Remove() {
  const bool wasHeld = file_.handle != nullptr && held_;
  Release();
  if (path_.empty()) return;
  // Not shared at all while it is looked at: what is deleted is what was
  // held, or nothing.
  HANDLE file = OpenForDeletion(path_, 0);
  path_.clear();
  if (file == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool same =
      GetFileInformationByHandle(file, &info) &&
      !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) &&
      (!wasHeld || (info.dwVolumeSerialNumber == file_.volume && FileIndex(info) == file_.index));
  if (same) MarkForDeletion(file);
  CloseHandle(file);
}
