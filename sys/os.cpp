// The platform-neutral rules of os.h.
#include "sys/os.h"

#include "sys/elevation.h"
#include "sys/path.h"

int WindowsVersionCodeFor(unsigned major, unsigned minor) {
  if (major == 5 && minor == 0) return 0;
  if (major == 5 && minor == 1) return 1;
  if (major == 5 && minor == 2) return 3;
  if (major == 6 && minor == 0) return 2;
  if (major == 6 && minor == 1) return 4;
  if (major == 6 && minor == 2) return 5;
  return 4;
}

std::string OsNameFor(int version_code, std::uint32_t build) {
  switch (version_code) {
    case 4:
      return "win7";
    case 5:
      // The mask drops the flag half: 0xF00055F0 becomes 0x55F0, which is 22000, giving win11; a
      // build of 0 gives win10.
      return (build & 0xFFFF) >= 22000 ? "win11" : "win10";
    default:
      return "winXP";
  }
}

std::wstring DirectoryPart(const std::wstring& path) {
  if (path.size() < 2) return {};
  for (std::size_t i = path.size() - 1; i >= 1; --i) {
    if (IsPathSeparator(path[i])) return path.substr(0, i + 1);
  }
  return {};
}

std::wstring FileNamePart(const std::wstring& path) {
  const std::size_t at = path.find_last_of(kPathSeparators);
  if (at == std::wstring::npos) return path;
  return path.substr(at + 1);
}

std::wstring QueryOwnDirectory() { return DirectoryPart(QueryModulePath()); }

std::wstring QueryOwnFileName() { return FileNamePart(QueryModulePath()); }

ShellFolderSource ShellFolderSourceOfThisProcess() {
  return RunsElevated() ? ShellFolderSource::kKnownFolders : ShellFolderSource::kUserValues;
}
