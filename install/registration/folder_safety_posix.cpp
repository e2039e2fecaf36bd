// The protected folders of a Linux system: the file-system hierarchy's own
// and the user's home, XDG and user folders.
#include <limits.h>
#include <stdlib.h>

#include "install/registration/folder_safety.h"
#include "sys/files.h"
#include "sys/os.h"
#include "sys/posix_env.h"
#include "sys/text.h"

ProtectedFolders QueryProtectedFolders() {
  ProtectedFolders folders;
  const std::string home = HomeFolder();
  folders.home = Utf8ToWide(home);
  for (const char* system : {"/usr", "/usr/local", "/usr/share", "/usr/lib", "/usr/lib64",
                             "/usr/local/bin", "/usr/local/lib", "/usr/local/share", "/opt", "/var",
                             "/var/lib", "/var/tmp", "/tmp", "/home", "/root", "/srv", "/mnt",
                             "/media", "/snap"}) {
    folders.exact.push_back(Utf8ToWide(system));
  }
  // The system's configuration, programs and kernel views: nothing of a
  // product goes anywhere inside them.
  for (const char* tree : {"/etc", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/usr/bin",
                           "/usr/sbin", "/boot", "/dev", "/proc", "/sys", "/run"}) {
    folders.trees.push_back(Utf8ToWide(tree));
  }
  for (const char* name : {"Desktop", "Documents", "Downloads", "Music", "Pictures", "Videos",
                           "Public", "Templates", ".local", ".local/bin", ".config", ".cache",
                           ".ssh", ".gnupg"}) {
    folders.exact.push_back(Utf8ToWide(home + "/" + name));
  }
  // The folders user-dirs.dirs names (XDG_DESKTOP_DIR="$HOME/Desktop" ...).
  for (const UserDirLine& dir : ReadUserDirs()) {
    if (!dir.folder.empty()) folders.exact.push_back(Utf8ToWide(dir.folder));
  }
  for (const std::string& dir : {XdgConfigHome(), XdgDataHome(), XdgCacheHome()}) {
    folders.exact.push_back(Utf8ToWide(dir));
  }
  folders.exact.push_back(QueryTempDirectory());
  return folders;
}

bool SplitPathRoot(const std::wstring& path, std::wstring* root, std::wstring* rest) {
  if (path.empty() || path[0] != L'/') return false;
  root->clear();
  *rest = path.substr(1);
  return true;
}

std::wstring FoldNameCase(const std::wstring& name) { return name; }

std::wstring ResolveExistingPart(const std::wstring& path) {
  std::string existing = NativePath(path);
  std::string missing;
  while (!existing.empty()) {
    char resolved[PATH_MAX];
    if (::realpath(existing.c_str(), resolved)) {
      std::string result = resolved;
      if (!missing.empty()) result += (result == "/" ? "" : "/") + missing;
      return Utf8ToWide(result);
    }
    std::size_t slash = existing.rfind('/');
    if (slash == std::string::npos || existing == "/") break;
    std::string name = existing.substr(slash + 1);
    missing = missing.empty() ? name : name + "/" + missing;
    existing.resize(slash == 0 ? 1 : slash);
  }
  return path;
}
