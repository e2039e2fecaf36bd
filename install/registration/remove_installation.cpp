#include "install/registration/remove_installation.h"

#include <algorithm>
#include <optional>
#include <set>

#include "install/files/folder_walk.h"
#include "install/files/installed_files.h"
#include "install/files/item_file.h"
#include "sys/files.h"
#include "sys/path.h"

namespace {

std::wstring NativeRelative(std::wstring relative) {
  std::replace(relative.begin(), relative.end(), L'/', kPathSeparatorChar);
  return relative;
}

// Removes one listed file; false when something stays at its place.
bool RemoveListedFile(const std::wstring& installDir, const std::wstring& relative) {
  switch (WayTo(installDir, relative)) {
    case Way::kMissing:
      return true;
    case Way::kBlocked:
      return false;
    case Way::kOpen:
      break;
  }
  const std::wstring path = installDir + NativeRelative(relative);
  if (IsLinkOrReparsePoint(path) || LeadsElsewhere(path)) return false;  // not what was installed
  if (!PathExists(path)) return true;
  if (IsDirectory(path)) return false;
  return RemoveFile(path);
}

std::size_t Depth(const std::wstring& relative) {
  return static_cast<std::size_t>(std::count(relative.begin(), relative.end(), L'/'));
}

}  // namespace

RemovalResult RemoveInstallation(const std::wstring& installDir,
                                 const std::vector<std::wstring>& productFiles) {
  RemovalResult result;
  if (installDir.empty() || installDir.back() != kPathSeparatorChar) return result;
  std::optional<InstalledFiles> record = ReadInstalledFiles(installDir);
  result.hadRecord = record.has_value();

  std::vector<std::wstring> files;
  std::set<std::wstring> folders;
  if (record) {
    for (const InstalledFile& file : record->files) files.push_back(file.path);
    folders.insert(record->folders.begin(), record->folders.end());
  }
  files.insert(files.end(), productFiles.begin(), productFiles.end());
  // The record goes last, so that an uninstall cut short can run again.
  files.push_back(L"main.ini");
  files.push_back(kInstalledFilesName);

  for (const std::wstring& file : files) {
    if (file.empty()) continue;
    if (!RemoveListedFile(installDir, file)) result.kept.push_back(file);
    for (std::size_t slash = file.find(L'/'); slash != std::wstring::npos; slash = file.find(L'/', slash + 1)) {
      folders.insert(file.substr(0, slash));
    }
  }

  // Deepest first, each only when it is empty and a real folder reached
  // without a link.
  std::vector<std::wstring> ordered(folders.begin(), folders.end());
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const std::wstring& a, const std::wstring& b) { return Depth(a) > Depth(b); });
  for (const std::wstring& folder : ordered) {
    if (folder.empty()) continue;
    const Way way = WayTo(installDir, folder + L"/");
    if (way == Way::kMissing) continue;
    if (way == Way::kBlocked || !RemoveFolderIfEmpty(installDir + NativeRelative(folder))) {
      result.foldersLeft.push_back(folder);
    }
  }
  const std::wstring self = installDir.substr(0, installDir.size() - 1);
  result.folderRemoved = !IsLinkOrReparsePoint(self) && RemoveFolderIfEmpty(self);
  return result;
}
