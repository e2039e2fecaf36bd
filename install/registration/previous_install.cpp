#include "install/registration/previous_install.h"

#include "install/registration/folder_safety.h"
#include "install/registration/registration.h"
#include "product/install_folder.h"
#include "sys/files.h"
#include "sys/path.h"
#include "sys/registry.h"
#include "sys/text.h"

namespace {

// The uninstaller's folder from its command: the path in double quotes, or
// the whole text when it has none (entries of the earliest installers).
std::wstring FolderOfCommand(const std::wstring& command) {
  std::wstring program = command;
  if (!program.empty() && program[0] == L'"') {
    std::size_t close = program.find(L'"', 1);
    if (close == std::wstring::npos) return {};
    program = program.substr(1, close - 1);
  }
  std::size_t slash = program.rfind(kPathSeparatorChar);
  return slash == std::wstring::npos ? std::wstring() : program.substr(0, slash + 1);
}

}  // namespace

std::wstring InstallDirFromEntry(const std::wstring& install_location,
                                 const std::wstring& uninstall_string) {
  std::wstring folder = install_location.empty() ? FolderOfCommand(uninstall_string)
                                                 : WithTrailingSeparator(install_location);
  return IsAbsolutePath(folder) ? folder : std::wstring();
}

std::wstring PreviousInstallDir() {
  const std::string key = UninstallKeyPath();
  std::wstring folder =
      InstallDirFromEntry(ReadRegistryWideText(RegistryHive::kCurrentUser, key, "InstallLocation"),
                          ReadRegistryWideText(RegistryHive::kCurrentUser, key, "UninstallString"));
  if (folder.empty() || !IsDirectory(folder)) return {};
  // The entry is the user's own to write, while the installer may run
  // elevated: only a folder that holds this product's installation, and
  // that could be chosen as an install folder at all, is gone over again.
  if (!HoldsOurMainIni(folder) || JudgeInstallFolder(folder) != FolderRefusal::kNone) return {};
  return folder;
}
