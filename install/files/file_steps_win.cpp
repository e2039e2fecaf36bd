#include "install/files/file_steps.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <map>
#include <random>
#include <vector>

#include "install/files/cache_files.h"
#include "install/files/folder_walk.h"
#include "product/profile.h"
#include "sys/admin_folder.h"
#include "sys/elevation.h"
#include "sys/files.h"
#include "sys/os.h"
#include "sys/path.h"
#include "sys/private_security_win.h"
#include "sys/scoped_handle_win.h"
#include "sys/text.h"

namespace {

constexpr int kNameAttempts = 16;

// Paths past the classic limit need the extended form.
std::wstring Long(std::wstring path) {
  path = WithoutTrailingSeparatorsKeepingRoot(path);
  if (path.size() < MAX_PATH - 12 || path.compare(0, 4, L"\\\\?\\") == 0) return path;
  if (path.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + path.substr(2);
  return L"\\\\?\\" + path;
}

bool RemoveContents(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((Long(folder) + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return true;
  bool ok = true;
  do {
    std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    std::wstring path = folder + L"\\" + name;
    std::wstring native = Long(path);
    if (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
      SetFileAttributesW(native.c_str(), found.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
    }
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // A junction or folder link goes itself; what it points at stays.
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) ok = RemoveContents(path) && ok;
      ok = RemoveDirectoryW(native.c_str()) != FALSE && ok;
    } else {
      ok = DeleteFileW(native.c_str()) != FALSE && ok;
    }
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return ok;
}

// Flushes every file below `folder` (not following junctions).
bool FlushContents(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((Long(folder) + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return true;
  bool ok = true;
  do {
    std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
    std::wstring path = folder + L"\\" + name;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      ok = FlushContents(path) && ok;
      continue;
    }
    HANDLE file = CreateFileW(Long(path).c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      ok = false;
      continue;
    }
    ok = FlushFileBuffers(file) != FALSE && ok;
    CloseHandle(file);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return ok;
}

// Opens `path` as itself (a link or junction is opened, not followed).
ScopedHandle OpenAsItself(const std::wstring& path, DWORD access) {
  HANDLE handle = CreateFileW(Long(path).c_str(), access,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                              nullptr);
  return ScopedHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

// The path of what `handle` is open on, every link on the way resolved,
// in the plain drive-letter (or \\server) form; empty when unknown.
std::wstring FinalPath(HANDLE handle) {
  std::vector<wchar_t> found(MAX_PATH * 4);
  const DWORD length = GetFinalPathNameByHandleW(handle, found.data(),
                                                 static_cast<DWORD>(found.size()), FILE_NAME_NORMALIZED);
  if (length == 0 || length >= found.size()) return {};
  std::wstring path(found.data(), length);
  if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) return L"\\\\" + path.substr(8);
  if (path.compare(0, 4, L"\\\\?\\") == 0) return path.substr(4);
  return path;
}

// Opens the folder `path` as itself, without delete sharing: while the
// handle is held it cannot be renamed, removed or replaced. Null unless
// it is a plain folder there (not a reparse point, not leading elsewhere).
ScopedHandle HoldPlainFolder(const std::wstring& path, bool checkPlace, TreeResult* why) {
  HANDLE raw = CreateFileW(Long(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (raw == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    *why = (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) ? TreeResult::kMissing
                                                                             : TreeResult::kFailed;
    return ScopedHandle();
  }
  ScopedHandle handle(raw);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(raw, &info)) {
    *why = TreeResult::kFailed;
    return ScopedHandle();
  }
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || (checkPlace && LeadsElsewhere(path))) {
    *why = TreeResult::kThroughLink;
    return ScopedHandle();
  }
  return handle;
}

// The folders checked and held while a TreeStepsScope lives on this
// thread, by PathKey of their paths; null outside one.
struct HeldFolders {
  std::map<std::wstring, ScopedHandle> folders;
  int depth = 0;
};
thread_local HeldFolders* t_held = nullptr;

std::wstring Key(std::wstring path) {
  path = WithoutTrailingSeparatorsKeepingRoot(path);
  return PathKey(path);
}

// Lets go of the held folder `path` and every one below it, before it is
// renamed or removed (a held folder can be neither).
void LetGo(const std::wstring& path) {
  if (!t_held) return;
  const std::wstring key = Key(path);
  auto& folders = t_held->folders;
  for (auto it = folders.lower_bound(key); it != folders.end();) {
    if (it->first == key || (it->first.size() > key.size() && it->first.compare(0, key.size(), key) == 0 &&
                             it->first[key.size()] == L'\\')) {
      it = folders.erase(it);
    } else {
      break;
    }
  }
}

// The folder `path` checked and held (HoldPlainFolder) for the step, or
// for the whole scope when one lives.
TreeResult Hold(const std::wstring& path, bool checkPlace, std::vector<ScopedHandle>& held) {
  std::wstring key;
  if (t_held) {
    key = Key(path);
    if (t_held->folders.count(key)) return TreeResult::kDone;
  }
  TreeResult why = TreeResult::kDone;
  ScopedHandle handle = HoldPlainFolder(path, checkPlace, &why);
  if (!handle) return why;
  if (t_held) {
    t_held->folders.emplace(key, std::move(handle));
  } else {
    held.push_back(std::move(handle));
  }
  return TreeResult::kDone;
}

// The folders from `root` down to the parent of `rel`, each held (see
// above); the parent's path in `parent`. `make`: missing ones are made.
TreeResult HoldWay(const std::wstring& root, const std::wstring& rel, bool make,
                   std::vector<ScopedHandle>& held, std::wstring& parent) {
  std::wstring path = WithoutTrailingSeparatorsKeepingRoot(root);
  TreeResult why = Hold(path, false, held);
  if (why != TreeResult::kDone) return why;
  std::size_t start = 0;
  for (std::size_t slash; (slash = rel.find_first_of(L"\\/", start)) != std::wstring::npos;
       start = slash + 1) {
    const std::wstring name = rel.substr(start, slash - start);
    // A drive, stream or device name has no place in a relative path.
    if (name.empty() || name == L"." || name == L".." || name.find(L':') != std::wstring::npos) {
      return TreeResult::kThroughLink;
    }
    path += L"\\" + name;
    why = Hold(path, true, held);
    if (why == TreeResult::kMissing && make) {
      if (!CreateDirectoryW(Long(path).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        return TreeResult::kFailed;
      }
      why = Hold(path, true, held);
    }
    if (why != TreeResult::kDone) return why;
  }
  const std::wstring last = rel.substr(start);
  if (last.empty() || last == L"." || last == L".." || last.find(L':') != std::wstring::npos) {
    return TreeResult::kThroughLink;
  }
  parent = path + L"\\";
  return TreeResult::kDone;
}

TreeResult FromError(DWORD error) {
  return (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) ? TreeResult::kMissing
                                                                           : TreeResult::kFailed;
}

std::wstring LastName(const std::wstring& rel) {
  const std::size_t slash = rel.find_last_of(L"\\/");
  return slash == std::wstring::npos ? rel : rel.substr(slash + 1);
}

}  // namespace

TreeStepsScope::TreeStepsScope() {
  if (!t_held) t_held = new HeldFolders;
  ++t_held->depth;
}

TreeStepsScope::~TreeStepsScope() {
  if (--t_held->depth == 0) {
    delete t_held;
    t_held = nullptr;
  }
}

TreeEntry LookInTree(const std::wstring& root, const std::wstring& rel) {
  std::vector<ScopedHandle> held;
  std::wstring parent;
  const TreeResult way = HoldWay(root, rel, false, held, parent);
  if (way == TreeResult::kMissing) return TreeEntry::kNone;
  if (way != TreeResult::kDone) return TreeEntry::kBlocked;
  const std::wstring path = parent + LastName(rel);
  const DWORD attributes = GetFileAttributesW(Long(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return FromError(GetLastError()) == TreeResult::kMissing ? TreeEntry::kNone : TreeEntry::kBlocked;
  }
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return TreeEntry::kLink;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    return LeadsElsewhere(path) ? TreeEntry::kLink : TreeEntry::kFolder;
  }
  return TreeEntry::kFile;
}

TreeResult MoveInTree(const std::wstring& fromRoot, const std::wstring& fromRel,
                      const std::wstring& toRoot, const std::wstring& toRel, bool makeFolders) {
  std::vector<ScopedHandle> held;
  std::wstring from, to;
  TreeResult way = HoldWay(fromRoot, fromRel, false, held, from);
  if (way != TreeResult::kDone) return way;
  way = HoldWay(toRoot, toRel, makeFolders, held, to);
  if (way != TreeResult::kDone) return way;
  LetGo(from + LastName(fromRel));
  // No MOVEFILE_REPLACE_EXISTING: what is at the target stays; no
  // MOVEFILE_COPY_ALLOWED: across volumes this fails instead of copying.
  if (MoveFileExW(Long(from + LastName(fromRel)).c_str(), Long(to + LastName(toRel)).c_str(), 0)) {
    return TreeResult::kDone;
  }
  return FromError(GetLastError());
}

TreeResult RemoveFileInTree(const std::wstring& root, const std::wstring& rel) {
  std::vector<ScopedHandle> held;
  std::wstring parent;
  const TreeResult way = HoldWay(root, rel, false, held, parent);
  if (way != TreeResult::kDone) return way;
  const std::wstring path = Long(parent + LastName(rel));
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FromError(GetLastError());
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  }
  // A folder link is removed as the link (RemoveDirectory), a file link as a file.
  const bool ok = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                                                                RemoveDirectoryW(path.c_str())
                                                          : DeleteFileW(path.c_str()) != FALSE;
  return ok ? TreeResult::kDone : FromError(GetLastError());
}

TreeResult MakeFolderInTree(const std::wstring& root, const std::wstring& rel) {
  std::vector<ScopedHandle> held;
  std::wstring parent;
  const TreeResult way = HoldWay(root, rel, false, held, parent);
  if (way != TreeResult::kDone) return way;
  return CreateDirectoryW(Long(parent + LastName(rel)).c_str(), nullptr) ? TreeResult::kDone
                                                                         : TreeResult::kFailed;
}

TreeResult RemoveEmptyFolderInTree(const std::wstring& root, const std::wstring& rel) {
  std::vector<ScopedHandle> held;
  std::wstring parent;
  const TreeResult way = HoldWay(root, rel, false, held, parent);
  if (way != TreeResult::kDone) return way;
  const std::wstring path = parent + LastName(rel);
  const DWORD attributes = GetFileAttributesW(Long(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FromError(GetLastError());
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
      LeadsElsewhere(path)) {
    return TreeResult::kThroughLink;
  }
  LetGo(path);
  return RemoveDirectoryW(Long(path).c_str()) ? TreeResult::kDone : TreeResult::kFailed;
}

std::string FileIdentity(const std::wstring& path) {
  std::wstring native = WithoutTrailingSeparatorsKeepingRoot(path);
  HANDLE raw = CreateFileW(Long(native).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (raw == INVALID_HANDLE_VALUE) return {};
  ScopedHandle handle(raw);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(raw, &info)) return {};
  return FormatText("%08lx:%08lx%08lx", static_cast<unsigned long>(info.dwVolumeSerialNumber),
                    static_cast<unsigned long>(info.nFileIndexHigh),
                    static_cast<unsigned long>(info.nFileIndexLow));
}

std::wstring InstallerStateFolder(bool make) {
  std::wstring folder;
  if (RunsElevated()) {
    const std::wstring admin = AdminDataFolder(kProductFolder);
    if (admin.empty()) return {};
    folder = admin + L"state\\";
  } else {
    const std::wstring local = QueryLocalAppDataDirectory();
    if (local.empty()) return {};
    folder = local + kProductFolder + L"\\state\\";
  }
  if (!make && !IsDirectory(folder)) return {};
  return PrepareOwnFolder(folder) ? folder : std::wstring();
}

std::wstring CreatePrivateFolder(const std::wstring& parent, const std::wstring& prefix) {
  // Nobody else may change a staged file (sys/private_security_win.h).
  ScopedLocal descriptor = PrivateSecurityDescriptor();
  if (!descriptor) return {};
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
  std::random_device source;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::wstring path = parent + prefix + FormatWideText(L"%08x", static_cast<unsigned>(source()));
    if (CreateDirectoryW(Long(path).c_str(), &attributes)) {
      SetFileAttributesW(Long(path).c_str(), FILE_ATTRIBUTE_HIDDEN);
      return path + L"\\";
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
  }
  return {};
}

bool RenameWithinVolume(const std::wstring& from, const std::wstring& to) {
  LetGo(from);
  // No MOVEFILE_COPY_ALLOWED: across volumes this fails instead of copying.
  return MoveFileExW(Long(from).c_str(), Long(to).c_str(), 0) != FALSE;
}

bool OnSameVolume(const std::wstring& a, const std::wstring& b) {
  wchar_t va[MAX_PATH + 1], vb[MAX_PATH + 1];
  if (!GetVolumePathNameW(Long(a).c_str(), va, MAX_PATH) ||
      !GetVolumePathNameW(Long(b).c_str(), vb, MAX_PATH)) {
    return false;
  }
  return lstrcmpiW(va, vb) == 0;
}

void AdoptFolderPermissions(const std::wstring& path) {
  // Through handles on the item and its folder, never by name: a link put
  // at the name (or a second name of another file) would hand the new
  // folder's permissions to whatever it leads to. Both are taken only as
  // what their names lead to now, no folder on the way swapped for a
  // junction since the move; otherwise the item keeps the access list it
  // was staged with.
  std::wstring named = WithoutTrailingSeparatorsKeepingRoot(path);
  const std::size_t slash = named.find_last_of(L"\\/");
  if (slash == std::wstring::npos || slash < 2) return;
  const std::wstring parent_name = named.substr(0, slash == 2 ? 3 : slash);
  ScopedHandle item = OpenAsItself(named, READ_CONTROL | WRITE_DAC | FILE_READ_ATTRIBUTES);
  ScopedHandle parent = OpenAsItself(parent_name, READ_CONTROL | FILE_READ_ATTRIBUTES);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!item || !parent || !GetFileInformationByHandle(item.get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
      (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && info.nNumberOfLinks != 1) ||
      PathKey(FinalPath(parent.get())) != PathKey(parent_name) ||
      PathKey(FinalPath(item.get())) != PathKey(named)) {
    return;
  }
  // What the folder hands down to an item made in it, as the system
  // computes it for a new file, set as it is.
  PSECURITY_DESCRIPTOR raw_parent = nullptr;
  if (GetSecurityInfo(parent.get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                      nullptr, nullptr, &raw_parent) != ERROR_SUCCESS) {
    return;
  }
  ScopedLocal parent_security(raw_parent);
  HANDLE raw_token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw_token)) return;
  ScopedHandle token(raw_token);
  GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                             FILE_ALL_ACCESS};
  PSECURITY_DESCRIPTOR inherited = nullptr;
  if (!CreatePrivateObjectSecurityEx(raw_parent, nullptr, &inherited, nullptr,
                                     (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                                     SEF_DACL_AUTO_INHERIT | SEF_AVOID_OWNER_CHECK |
                                         SEF_DEFAULT_OWNER_FROM_PARENT | SEF_DEFAULT_GROUP_FROM_PARENT,
                                     token.get(), &mapping)) {
    return;
  }
  SetKernelObjectSecurity(item.get(), DACL_SECURITY_INFORMATION, inherited);
  DestroyPrivateObjectSecurity(&inherited);
}

bool AppendLineDurably(const std::wstring& path, const std::string& line) {
  HANDLE file = CreateFileW(Long(path).c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::string text = line + "\n";
  DWORD written = 0;
  bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
            written == text.size();
  ok = FlushFileBuffers(file) != FALSE && ok;
  DWORD error = GetLastError();
  CloseHandle(file);
  if (!ok) SetLastError(error);
  return ok;
}

bool FlushFolderToDisk(const std::wstring& folder) {
  std::wstring path = WithoutTrailingSeparatorsKeepingRoot(folder);
  // The whole volume in one call needs an elevated process; a run that is
  // not (the one an elevated start hands the install to) flushes file by
  // file.
  wchar_t root[MAX_PATH + 1];
  if (GetVolumePathNameW(Long(path).c_str(), root, MAX_PATH)) {
    const std::wstring volume = WithoutTrailingSeparators(root);
    if (volume.size() == 2 && volume[1] == L':') {
      HANDLE handle = CreateFileW((L"\\\\.\\" + volume).c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
      if (handle != INVALID_HANDLE_VALUE) {
        const bool ok = FlushFileBuffers(handle) != FALSE;
        CloseHandle(handle);
        if (ok) return true;
      }
    }
  }
  return FlushContents(path);
}

void FlushFolderEarly(const std::wstring&) {}

bool RemoveFolderTree(const std::wstring& folder) {
  LetGo(folder);
  std::wstring path = WithoutTrailingSeparatorsKeepingRoot(folder);
  DWORD attributes = GetFileAttributesW(Long(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return DeleteFileW(Long(path).c_str()) != FALSE;
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) RemoveContents(path);
  return RemoveDirectoryW(Long(path).c_str()) != FALSE;
}

bool RemoveEmptyFolder(const std::wstring& folder) {
  LetGo(folder);
  return RemoveDirectoryW(Long(folder).c_str()) != FALSE;
}

bool LastErrorIsDiskFull() {
  DWORD error = GetLastError();
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

std::wstring PathKey(const std::wstring& path) {
  std::wstring key = path;
  if (!key.empty()) CharLowerBuffW(&key[0], static_cast<DWORD>(key.size()));
  return key;
}
