#include "install/package_folder.h"

#include <windows.h>
#include <sddl.h>

#include <random>

#include "sys/text.h"

// The folder held open for the whole run without delete sharing: while
// the run holds it, nobody can rename or delete it (not even with the
// delete-child right on the temporary folder that every user has on
// what lies in their own temporary folder), so what is verified and
// extracted stays in the folder that was made for it.
struct PackageFolder::Lock {
  HANDLE handle = INVALID_HANDLE_VALUE;
  ~Lock() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

namespace {

// Protected (no inherited entries), full access for SYSTEM and the
// administrators, inherited by what is created inside; nobody else may
// write, rename or delete there, nor plant a link or junction.
constexpr wchar_t kFolderSecurity[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
constexpr int kNameAttempts = 16;

std::wstring RandomSuffix() {
  std::random_device source;
  std::uint32_t value = source();
  return FormatWideText(L"%08X", static_cast<unsigned>(value));
}

// Creates `path` with the access list above; false when it exists already
// or cannot be made.
bool CreatePrivateFolder(const std::wstring& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kFolderSecurity, SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    return false;
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  bool made = CreateDirectoryW(path.c_str(), &attributes) != FALSE;
  LocalFree(descriptor);
  return made;
}

}  // namespace

std::unique_ptr<PackageFolder> PackageFolder::Create(const std::wstring& tempFolder,
                                                     const std::wstring& stem) {
  if (tempFolder.empty() || stem.empty()) return nullptr;
  std::wstring temp = tempFolder;
  if (temp.back() != L'\\') temp += L'\\';
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::wstring folder = temp + stem + L"." + RandomSuffix();
    if (!CreatePrivateFolder(folder)) {
      if (GetLastError() == ERROR_ALREADY_EXISTS) continue;  // never reuse a folder
      return nullptr;
    }
    auto lock = std::make_unique<Lock>();
    lock->handle = CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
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
  DeleteFileW(package_.c_str());
  std::wstring folder = path_.substr(0, path_.size() - 1);
  // Files moved aside that are still in use go at the next restart (each
  // was scheduled when it was moved); the folder follows them.
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((path_ + L"*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        DeleteFileW((path_ + found.cFileName).c_str());
      }
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
  // Let go of the folder only now that it is empty, so it can go.
  lock_.reset();
  if (!RemoveDirectoryW(folder.c_str())) {
    MoveFileExW(folder.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  }
}
