#include "sys/admin_folder.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <memory>
#include <vector>

#include "sys/path.h"
#include "sys/scoped_handle_win.h"

namespace {

// Owned by Administrators, full control for SYSTEM and Administrators,
// reading for Users (support may ask a user for the log kept here),
// inherited by what is made inside; no entry of the parent's.
constexpr wchar_t kAdminOnly[] =
    L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
// The same without naming the owner, for a system that will not let the
// process name Administrators (then the token's default owner is used).
constexpr wchar_t kAdminOnlyAnyOwner[] =
    L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

// Every right that changes a file or folder, its contents, its name, its
// access list or its owner.
constexpr ACCESS_MASK kChangingRights =
    FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
    FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL |
    MAXIMUM_ALLOWED;

bool UnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Under Wine, the process's user (see the header); empty elsewhere.
std::vector<BYTE> WineAdministrator() {
  std::vector<BYTE> user;
  if (!UnderWine()) return user;
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return user;
  ScopedHandle token(raw);
  DWORD size = 0;
  GetTokenInformation(raw, TokenUser, nullptr, 0, &size);
  user.resize(size);
  if (size == 0 || !GetTokenInformation(raw, TokenUser, user.data(), size, &size)) user.clear();
  return user;
}

bool IsAdministrative(PSID sid, const std::vector<BYTE>& wineUser) {
  if (!sid || !IsValidSid(sid)) return false;
  if (IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || IsWellKnownSid(sid, WinLocalSystemSid)) {
    return true;
  }
  return !wineUser.empty() &&
         EqualSid(sid, reinterpret_cast<const TOKEN_USER*>(wineUser.data())->User.Sid);
}

bool IsAdminOnlyDescriptor(PSECURITY_DESCRIPTOR descriptor) {
  const std::vector<BYTE> wineUser = WineAdministrator();
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) ||
      !IsAdministrative(owner, wineUser)) {
    return false;
  }
  BOOL present = FALSE;
  PACL dacl = nullptr;
  // No access list at all lets everyone do everything.
  if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present || !dacl) {
    return false;
  }
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    ACE_HEADER* header = nullptr;
    if (!GetAce(dacl, i, reinterpret_cast<void**>(&header))) return false;
    if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;
    // Conditional and object entries are not read: any such entry is
    // refused rather than understood wrongly.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return false;
    const auto* ace = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(header);
    if ((ace->Mask & kChangingRights) &&
        !IsAdministrative(const_cast<DWORD*>(&ace->SidStart), wineUser)) {
      return false;
    }
  }
  return true;
}

// Creates one folder with the access list above; false when it was not
// made (it may exist already).
bool CreateAdminFolder(const std::wstring& path) {
  for (const wchar_t* sddl : {kAdminOnly, kAdminOnlyAnyOwner}) {
    PSECURITY_DESCRIPTOR raw = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &raw,
                                                              nullptr)) {
      return false;
    }
    ScopedLocal descriptor(raw);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, raw, FALSE};
    if (CreateDirectoryW(path.c_str(), &attributes)) return true;
    if (GetLastError() != ERROR_INVALID_OWNER) return false;
  }
  return false;
}

}  // namespace

bool IsAdminOnlySecurity(const std::wstring& sddl) {
  PSECURITY_DESCRIPTOR raw = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &raw,
                                                            nullptr)) {
    return false;
  }
  ScopedLocal descriptor(raw);
  return IsAdminOnlyDescriptor(raw);
}

bool IsAdminOnlyHandle(void* handle) {
  PSECURITY_DESCRIPTOR raw = nullptr;
  if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                      nullptr, nullptr, nullptr, nullptr, &raw) != ERROR_SUCCESS) {
    return false;
  }
  ScopedLocal descriptor(raw);
  return IsAdminOnlyDescriptor(raw);
}

bool PrepareAdminFolder(const std::wstring& folder) {
  const std::wstring path = WithoutTrailingSeparators(folder);
  if (path.empty()) return false;
  CreateAdminFolder(path);
  // A reparse point is opened as itself, and then refused.
  ScopedHandle handle = OpenPlainFolder(path);
  return handle && IsAdminOnlyHandle(handle.get());
}

std::wstring CommonDataFolder() {
  wchar_t common[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common)) ||
      !common[0]) {
    return {};
  }
  return WithTrailingSeparator(common);
}

std::wstring AdminDataFolder(const std::wstring& name) {
  const std::wstring common = CommonDataFolder();
  if (name.empty() || common.empty()) return {};
  const std::wstring folder = common + name + L"\\";
  return PrepareAdminFolder(folder) ? folder : std::wstring();
}
