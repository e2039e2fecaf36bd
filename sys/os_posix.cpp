// OS queries for Linux, with the XDG folders in place of the shell's.
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "sys/os.h"
#include "sys/files.h"
#include "sys/path.h"
#include "sys/posix_env.h"
#include "sys/resources.h"
#include "sys/text.h"

namespace {

std::wstring WithSlash(const std::string& path) { return WithTrailingSeparator(Utf8ToWide(path)); }

// Creates `path` as a folder private to the user, or accepts it when it
// already is one: a folder owned by somebody else, or a link, is refused.
bool EnsurePrivateFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
    return false;
  }
  if ((st.st_mode & 077) != 0) return ::chmod(path.c_str(), 0700) == 0;
  return true;
}

// XDG_DESKTOP_DIR from user-dirs.dirs: its first line decides, and one
// that names no folder leaves the default.
std::wstring DesktopFromUserDirs() {
  for (const UserDirLine& line : ReadUserDirs()) {
    if (line.key == "XDG_DESKTOP_DIR") return WithoutTrailingSeparators(Utf8ToWide(line.folder));
  }
  return {};
}

}  // namespace

int QueryWindowsVersionCode() { return 5; }

std::string QueryOsName() { return "linux"; }

const char* QueryPlatformName() { return "linux"; }

int QueryOsBitness() {
  utsname name;
  if (::uname(&name) != 0) return sizeof(void*) == 8 ? 64 : 32;
  return std::string(name.machine).find("64") != std::string::npos ? 64 : 32;
}

std::string QueryOwnFileVersion() {
  return std::string(LoadProgramResource(ProgramResource::kFileVersion));
}

std::wstring QueryModulePath() {
  char buffer[4096];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return Utf8ToWide(std::string(buffer, static_cast<std::size_t>(n)));
}

std::wstring QueryTempDirectory() {
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir && tmpdir[0] == '/') return WithSlash(tmpdir);
  // Never a fixed name in the shared /tmp, where another user could plant
  // the package file or a link before us.
  std::string cache = XdgCacheHome();
  ::mkdir(cache.c_str(), 0700);
  std::string folder = cache + "/installer-tmp";
  if (!EnsurePrivateFolder(folder)) return {};
  return WithSlash(folder);
}

std::wstring QueryLocalAppDataDirectory() { return WithSlash(XdgDataHome()); }

std::wstring QueryDesktopFolder(ShellFolderSource) {
  std::wstring desktop = DesktopFromUserDirs();
  return desktop.empty() ? Utf8ToWide(HomeFolder() + "/Desktop") : desktop;
}

std::wstring QueryProgramsFolder(ShellFolderSource) { return Utf8ToWide(XdgDataHome() + "/applications"); }

std::wstring QueryCommonDesktopFolder() { return {}; }

bool QueryFreeSpace(const std::wstring& path, std::uint64_t* bytes) {
  // The install folder may not exist yet: ask for its nearest existing
  // ancestor, which lies on the same file system the folder will.
  std::wstring folder = path;
  while (!folder.empty()) {
    struct stat st;
    if (::stat(NativePath(folder).c_str(), &st) == 0) break;
    folder = WithoutTrailingSeparators(folder);
    std::size_t slash = folder.find_last_of(kPathSeparators);
    if (slash == std::wstring::npos) return false;
    folder.resize(slash == 0 ? 1 : slash);
  }
  struct statvfs vfs;
  if (folder.empty() || ::statvfs(NativePath(folder).c_str(), &vfs) != 0) return false;
  *bytes = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  return true;
}

bool SetCurrentFolder(const std::wstring& folder) { return ::chdir(WideToUtf8(folder).c_str()) == 0; }
