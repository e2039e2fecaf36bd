// The protected folders of a Windows system: the shell's known folders,
// with the Windows folder refused together with everything inside it.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "install/registration/folder_safety.h"
#include "sys/os.h"
#include "sys/path.h"

namespace {

// SHGetKnownFolderPath and GetFinalPathNameByHandleW are looked up, so that
// the executable still loads where they are missing (the folder then
// simply counts as unknown).
template <typename Fn>
Fn LookUp(const wchar_t* module, const char* name) {
  HMODULE handle = GetModuleHandleW(module);
  if (!handle) handle = LoadLibraryW(module);  // stays loaded: the process keeps using it
  return handle ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(handle, name)))
                : nullptr;
}

std::wstring KnownFolderPath(REFKNOWNFOLDERID id) {
  using GetKnownFolderPath = HRESULT(WINAPI*)(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR*);
  static const auto get = LookUp<GetKnownFolderPath>(L"shell32.dll", "SHGetKnownFolderPath");
  if (!get) return {};
  PWSTR path = nullptr;
  std::wstring result;
  if (SUCCEEDED(get(id, 0, nullptr, &path)) && path) result = path;
  if (path) CoTaskMemFree(path);
  return result;
}

// The path without the "\\?\" form the system's final-path query gives.
std::wstring WithoutLongPrefix(const std::wstring& path) {
  if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) return L"\\\\" + path.substr(8);
  if (path.compare(0, 4, L"\\\\?\\") == 0) return path.substr(4);
  return path;
}

}  // namespace

ProtectedFolders QueryProtectedFolders() {
  ProtectedFolders folders;
  folders.home = KnownFolderPath(FOLDERID_Profile);
  for (REFKNOWNFOLDERID id :
       {FOLDERID_Desktop, FOLDERID_Documents, FOLDERID_Downloads, FOLDERID_Music,
        FOLDERID_Pictures, FOLDERID_Videos, FOLDERID_Favorites, FOLDERID_Links,
        FOLDERID_SavedGames, FOLDERID_Templates, FOLDERID_Contacts, FOLDERID_ProgramFiles,
        FOLDERID_ProgramFilesX86, FOLDERID_ProgramFilesX64, FOLDERID_ProgramFilesCommon,
        FOLDERID_ProgramFilesCommonX86, FOLDERID_ProgramFilesCommonX64, FOLDERID_ProgramData,
        FOLDERID_Public, FOLDERID_PublicDesktop, FOLDERID_PublicDocuments,
        FOLDERID_UserProfiles, FOLDERID_LocalAppData, FOLDERID_RoamingAppData,
        FOLDERID_LocalAppDataLow, FOLDERID_StartMenu, FOLDERID_Programs, FOLDERID_Startup,
        FOLDERID_CommonStartMenu, FOLDERID_CommonPrograms, FOLDERID_CommonStartup}) {
    folders.exact.push_back(KnownFolderPath(id));
  }
  folders.exact.push_back(QueryTempDirectory());
  for (REFKNOWNFOLDERID id : {FOLDERID_Windows, FOLDERID_System, FOLDERID_SystemX86}) {
    folders.trees.push_back(KnownFolderPath(id));
  }
  return folders;
}

bool SplitPathRoot(const std::wstring& path, std::wstring* root, std::wstring* rest) {
  const std::wstring plain = WithoutLongPrefix(path);
  if (plain.size() >= 3 && plain[1] == L':' && IsPathSeparator(plain[2])) {
    *root = FoldNameCase(plain.substr(0, 2));
    *rest = plain.substr(2);
    return true;
  }
  if (plain.size() >= 2 && IsPathSeparator(plain[0]) && IsPathSeparator(plain[1])) {
    // \\server\share: both names are part of the root.
    std::size_t server_end = plain.find_first_of(L"\\/", 2);
    if (server_end == std::wstring::npos || server_end == 2) return false;
    std::size_t share_end = plain.find_first_of(L"\\/", server_end + 1);
    if (share_end == std::wstring::npos) share_end = plain.size();
    if (share_end == server_end + 1) return false;
    *root = FoldNameCase(plain.substr(0, share_end));
    *rest = plain.substr(share_end);
    return true;
  }
  return false;
}

std::wstring FoldNameCase(const std::wstring& name) {
  std::wstring folded = name;
  if (!folded.empty()) CharUpperBuffW(&folded[0], static_cast<DWORD>(folded.size()));
  return folded;
}

std::wstring ResolveExistingPart(const std::wstring& path) {
  using GetFinalPath = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
  static const auto final_path = LookUp<GetFinalPath>(L"kernel32.dll", "GetFinalPathNameByHandleW");
  std::wstring existing = WithoutLongPrefix(path);
  std::wstring root, rest;
  if (!final_path || !SplitPathRoot(existing, &root, &rest)) return path;
  const std::size_t root_length = existing.size() - rest.size();
  std::wstring missing;
  for (;;) {
    HANDLE handle = CreateFileW(existing.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      std::wstring buffer(32768, L'\0');
      DWORD length = final_path(handle, &buffer[0], 32768, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
      CloseHandle(handle);
      if (length == 0 || length >= 32768) return path;
      std::wstring result = WithoutLongPrefix(buffer.substr(0, length));
      if (!missing.empty()) {
        result = WithTrailingSeparator(result) + missing;
      }
      return result;
    }
    // Up one folder, the missing name kept for the end; the root is the last try.
    if (existing.size() <= root_length + 1) return path;
    std::size_t slash = existing.find_last_of(L"\\/");
    if (slash == std::wstring::npos || slash < root_length) return path;
    std::wstring name = existing.substr(slash + 1);
    if (!name.empty()) missing = missing.empty() ? name : name + L"\\" + missing;
    existing.resize(slash);
    if (existing.size() == root_length) existing += L'\\';
  }
}
