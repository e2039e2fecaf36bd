#include "install/registration/folder_safety.h"

#include <cstdio>

#include "install/files/installed_files.h"
#include "install/files/item_file.h"
#include "product/profile.h"
#include "sys/files.h"
#include "sys/path.h"
#include "sys/text.h"

namespace {

// The path as the file system compares it: its root, then its names joined
// by '/', with "." and ".." resolved; empty when it has no root.
std::wstring FolderKey(const std::wstring& path) {
  std::wstring root, rest;
  if (!SplitPathRoot(path, &root, &rest)) return {};
  std::vector<std::wstring> names;
  std::size_t at = 0;
  while (at <= rest.size()) {
    std::size_t end = at;
    while (end < rest.size() && !IsPathSeparator(rest[end])) ++end;
    std::wstring name = rest.substr(at, end - at);
    if (name == L"..") {
      if (!names.empty()) names.pop_back();
    } else if (!name.empty() && name != L".") {
      names.push_back(FoldNameCase(name));
    }
    at = end + 1;
  }
  std::wstring key = root + L"/";
  for (std::size_t i = 0; i < names.size(); ++i) key += (i ? L"/" : L"") + names[i];
  return key;
}

bool IsRootKey(const std::wstring& key) { return !key.empty() && key.back() == L'/'; }

bool IsWithin(const std::wstring& key, const std::wstring& tree) {
  if (tree.empty()) return false;
  if (key == tree) return true;
  return key.size() > tree.size() && key.compare(0, tree.size(), tree) == 0 &&
         (key[tree.size()] == L'/' || IsRootKey(tree));
}

// A regular file (or at least not a folder), itself and not a link.
bool IsPlainFile(const std::wstring& path) {
  return !IsLinkOrReparsePoint(path) && PathExists(path) && !IsDirectory(path);
}

std::string Trimmed(const std::string& text) {
  std::size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return {};
  std::size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

std::string AsciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The ASCII letters of the file's text: UTF-16 (which the system's profile
// calls may write) loses its zero bytes, UTF-8 and code page 936 keep them.
// The product id is ASCII, so nothing else needs decoding.
std::string AsciiView(const std::string& bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (char c : bytes) {
    if (c != '\0') text.push_back(c);
  }
  // A byte order mark (UTF-16 or UTF-8) is not part of the first line.
  for (const char* mark : {"\xff\xfe", "\xef\xbb\xbf"}) {
    const std::string bom = mark;
    if (text.compare(0, bom.size(), bom) == 0) text.erase(0, bom.size());
  }
  return text;
}

}  // namespace

const char* FolderRefusalReason(FolderRefusal refusal) {
  switch (refusal) {
    case FolderRefusal::kNone:
      return "";
    case FolderRefusal::kNotAbsolute:
      return "it is not a full path";
    case FolderRefusal::kDriveRoot:
      return "it is the root of a drive";
    case FolderRefusal::kHomeFolder:
      return "it is the home folder";
    case FolderRefusal::kSystemFolder:
      return "it is a folder of the system";
    case FolderRefusal::kLink:
      return "it is a link to another folder";
    case FolderRefusal::kNotAFolder:
      return "it is not a folder";
    case FolderRefusal::kForeignContent:
      return "it is not empty and holds no installation of this product";
  }
  return "";
}

FolderRefusal JudgeFolderPath(const std::wstring& folder, const ProtectedFolders& protected_folders) {
  if (!IsAbsolutePath(folder)) return FolderRefusal::kNotAbsolute;
  const std::wstring key = FolderKey(folder);
  if (key.empty()) return FolderRefusal::kNotAbsolute;
  if (IsRootKey(key)) return FolderRefusal::kDriveRoot;
  if (!protected_folders.home.empty() && key == FolderKey(protected_folders.home)) {
    return FolderRefusal::kHomeFolder;
  }
  for (const std::wstring& known : protected_folders.exact) {
    if (!known.empty() && key == FolderKey(known)) return FolderRefusal::kSystemFolder;
  }
  for (const std::wstring& tree : protected_folders.trees) {
    if (!tree.empty() && IsWithin(key, FolderKey(tree))) return FolderRefusal::kSystemFolder;
  }
  return FolderRefusal::kNone;
}

bool HoldsOurMainIni(const std::wstring& folder) {
  const std::wstring path = WithoutTrailingSeparators(folder) + kPathSeparator + L"main.ini";
  if (!IsPlainFile(path)) return false;
  ScopedFile file = OpenFile(path, "rb");
  if (!file) return false;
  // The record is a few hundred bytes; more is not one of ours.
  const std::optional<std::string> bytes = ReadOpenFile(file.get(), 64 * 1024);
  if (!bytes) return false;
  const std::string text = AsciiView(*bytes);
  std::string section;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = Trimmed(text.substr(at, end - at));
    at = end + 1;
    if (!line.empty() && line[0] == '[') {
      std::size_t close = line.find(']');
      section = close == std::string::npos ? std::string() : AsciiLower(Trimmed(line.substr(1, close - 1)));
      continue;
    }
    std::size_t equals = line.find('=');
    if (section != "uinfo" || equals == std::string::npos) continue;
    if (AsciiLower(Trimmed(line.substr(0, equals))) != "app") continue;
    return Trimmed(line.substr(equals + 1)) == kProductId;
  }
  return false;
}

bool HoldsOurInstall(const std::wstring& folder) {
  const std::wstring base = WithoutTrailingSeparators(folder) + kPathSeparator;
  return IsPlainFile(base + kInstalledFilesName) || HoldsOurMainIni(folder);
}

FolderRefusal JudgeInstallFolder(const std::wstring& folder) {
  const ProtectedFolders protected_folders = QueryProtectedFolders();
  FolderRefusal refusal = JudgeFolderPath(folder, protected_folders);
  if (refusal != FolderRefusal::kNone) return refusal;
  const std::wstring path = WithoutTrailingSeparators(folder);
  const std::wstring resolved = ResolveExistingPart(path);
  if (resolved != path) {
    refusal = JudgeFolderPath(resolved, protected_folders);
    if (refusal != FolderRefusal::kNone) return refusal;
  }
  if (IsLinkOrReparsePoint(path)) return FolderRefusal::kLink;
  if (!PathExists(path)) return FolderRefusal::kNone;
  if (!IsDirectory(path)) return FolderRefusal::kNotAFolder;
  if (ListFolder(path + kPathSeparator).empty() || HoldsOurInstall(path)) return FolderRefusal::kNone;
  return FolderRefusal::kForeignContent;
}
