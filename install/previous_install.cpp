#include "install/previous_install.h"

#include "install/registration.h"
#include "sys/files.h"
#include "sys/path.h"
#include "sys/registry.h"
#include "sys/text.h"

namespace {

std::wstring WithSeparator(std::wstring folder) {
  if (!folder.empty() && folder.back() != kPathSeparatorChar) folder += kPathSeparator;
  return folder;
}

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
                                                 : WithSeparator(install_location);
  return IsAbsolutePath(folder) ? folder : std::wstring();
}

std::wstring PreviousInstallDir() {
  const std::string key = UninstallKeyPath();
  std::wstring folder =
      InstallDirFromEntry(ReadRegistryWideText(RegistryHive::kCurrentUser, key, "InstallLocation"),
                          ReadRegistryWideText(RegistryHive::kCurrentUser, key, "UninstallString"));
  return !folder.empty() && IsDirectory(folder) ? folder : std::wstring();
}

std::wstring ChooseInstallDir(const std::wstring& requested, const std::wstring& previous,
                              const std::wstring& fallback) {
  if (!requested.empty()) return WithSeparator(requested);
  return WithSeparator(previous.empty() ? fallback : previous);
}
