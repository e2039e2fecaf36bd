#include <windows.h>
#include <aclapi.h>
#include <io.h>
#include <fcntl.h>
#include <sddl.h>

#include <memory>
#include <vector>

#include "product/profile.h"
#include "install/files/cache_files.h"
#include "sys/admin_folder.h"
#include "sys/os.h"
#include "sys/path.h"
#include "sys/private_security_win.h"
#include "sys/scoped_handle_win.h"
#include "sys/token_win.h"

namespace {

// A token information block of the current process (TokenUser, TokenOwner).
std::vector<BYTE> OwnTokenInformation(TOKEN_INFORMATION_CLASS kind) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return {};
  ScopedHandle token(raw);
  return TokenInformation(raw, kind);
}

// True when `owner` is the user of this process, or the owner its new
// objects get (an elevated administrator's files belong to Administrators).
bool IsOurs(PSID owner) {
  if (!owner) return false;
  std::vector<BYTE> user = OwnTokenInformation(TokenUser);
  if (!user.empty() && EqualSid(owner, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid)) {
    return true;
  }
  std::vector<BYTE> own = OwnTokenInformation(TokenOwner);
  return !own.empty() && EqualSid(owner, reinterpret_cast<TOKEN_OWNER*>(own.data())->Owner);
}

bool OwnedByUs(HANDLE handle) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                      nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  ScopedLocal hold(descriptor);
  return IsOurs(owner);
}

}  // namespace

std::wstring DownloadCacheFolder() {
  if (RunsElevated()) {
    const std::wstring admin = AdminDataFolder(kProductFolder);
    return admin.empty() ? std::wstring() : admin + L"cache\\";
  }
  const std::wstring local = QueryLocalAppDataDirectory();
  if (local.empty()) return {};
  return local + kProductFolder + L"\\cache\\";
}

bool PrepareOwnFolder(const std::wstring& folder) {
  if (RunsElevated()) return PrepareAdminFolder(folder);
  const std::wstring path = WithoutTrailingSeparators(folder);
  for (std::size_t slash = path.find_first_of(L"\\/", 3); slash != std::wstring::npos;
       slash = path.find_first_of(L"\\/", slash + 1)) {
    CreateDirectoryW(path.substr(0, slash).c_str(), nullptr);
  }
  ScopedLocal descriptor = PrivateSecurityDescriptor();  // this user and SYSTEM
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
  CreateDirectoryW(path.c_str(), descriptor ? &attributes : nullptr);
  // A reparse point is opened as itself, and then refused.
  ScopedHandle handle = OpenPlainFolder(path);
  return handle && OwnedByUs(handle.get());
}

ScopedFile OpenOwnFileForReading(const std::wstring& path, std::int64_t& ageSeconds) {
  HANDLE raw = CreateFileW(path.c_str(), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                           nullptr);
  if (raw == INVALID_HANDLE_VALUE) return nullptr;
  ScopedHandle handle(raw);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(raw, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
      info.nNumberOfLinks != 1 || !(RunsElevated() ? IsAdminOnlyHandle(raw) : OwnedByUs(raw))) {
    return nullptr;
  }
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  auto ticks = [](const FILETIME& t) {
    return (static_cast<std::int64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  ageSeconds = (ticks(now) - ticks(info.ftLastWriteTime)) / 10000000;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(raw), _O_RDONLY | _O_BINARY);
  if (fd < 0) return nullptr;
  handle.release();
  std::FILE* file = _fdopen(fd, "rb");
  if (!file) _close(fd);  // closes the handle too
  return ScopedFile(file);
}

ScopedFile CreateOwnFile(const std::wstring& path) {
  // A link in the file's place is deleted as the link, never followed.
  DeleteFileW(path.c_str());
  RemoveDirectoryW(path.c_str());
  // Elevated, the file takes the administrators' folder's access list:
  // one naming the user would let the user's own programs rewrite it.
  const bool elevated = RunsElevated();
  ScopedLocal descriptor = elevated ? nullptr : PrivateSecurityDescriptor();
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
  HANDLE raw = CreateFileW(path.c_str(), GENERIC_WRITE, 0, descriptor ? &attributes : nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (raw == INVALID_HANDLE_VALUE) return nullptr;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(raw), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(raw);
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "wb");
  if (!file) _close(fd);
  return ScopedFile(file);
}
