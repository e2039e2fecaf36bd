// Queries of the operating system and the user's environment, and (from
// folder_tree.h) the folder-tree creation several steps share. Stateless;
// callable from any thread. A failing query yields an empty text (or the
// fallback its comment names); none shows anything or throws.
//
// Folder results say whether they end in a separator; kPathSeparator
// (path.h) is '\' on Windows and '/' on Linux.
#pragma once

#include <cstdint>
#include <string>

#include "sys/folder_tree.h"  // the folder-tree creation several steps share

// 0..5 from the legacy version query: 5.0 -> 0, 5.1 -> 1, 5.2 -> 3,
// 6.0 -> 2, 6.1 -> 4, 6.2 -> 5, anything else -> 4. Linux reports 5, the
// modern side of every version-dependent choice.
int QueryWindowsVersionCode();
int WindowsVersionCodeFor(unsigned major, unsigned minor);

// "winXP", "win7", "win10" or "win11"; "linux" on Linux.
std::string QueryOsName();
// The platform this build of the program is for: "windows" or "linux"
// (what a release manifest's platform line must name).
const char* QueryPlatformName();
// The name for a version code; for code 5, `build` (low 16 bits used, the
// high half carries flags) of 22000 or more means "win11". A build of 0
// means it could not be read.
std::string OsNameFor(int version_code, std::uint32_t build);

// 64 on a 64-bit OS, else 32.
int QueryOsBitness();

// The running executable's own file version 'a.b.c.d', or empty.
std::string QueryOwnFileVersion();

// Full path of the running executable.
std::wstring QueryModulePath();
// Folder of the running executable, with its trailing separator.
std::wstring QueryOwnDirectory();
// File name of the running executable.
std::wstring QueryOwnFileName();
// The rules behind the two above, for any path: the part up to and
// including the last separator (path.h: IsPathSeparator; one at position 0
// does not count; none gives empty), and the part after the last separator
// (none: the whole path).
std::wstring DirectoryPart(const std::wstring& path);
std::wstring FileNamePart(const std::wstring& path);

// The user's temporary folder, ending in a separator. On Linux $TMPDIR, or
// else a folder private to the user (mode 0700) under the cache folder.
std::wstring QueryTempDirectory();

// The user's local application data folder, ending in a separator
// (Linux: $XDG_DATA_HOME, default ~/.local/share/).
std::wstring QueryLocalAppDataDirectory();


// Desktop and start-menu programs folders, without a trailing separator.
// Windows, from one of two sources: the user's "Shell Folders" registry
// values (a missing one: the known folder FOLDERID_Desktop, or for the
// programs the start menu itself, FOLDERID_StartMenu); or the known
// folders alone (FOLDERID_Desktop, FOLDERID_Programs). The no-argument
// forms take the values, except in an elevated process: the values are
// the user's unelevated programs' to rewrite, and would name where an
// elevated process writes. Linux: XDG_DESKTOP_DIR (else ~/Desktop) and
// $XDG_DATA_HOME/applications, whatever the source.
enum class ShellFolderSource { kUserValues, kKnownFolders };
ShellFolderSource ShellFolderSourceOfThisProcess();
std::wstring QueryDesktopFolder(ShellFolderSource source);
std::wstring QueryProgramsFolder(ShellFolderSource source);
inline std::wstring QueryDesktopFolder() {
  return QueryDesktopFolder(ShellFolderSourceOfThisProcess());
}
inline std::wstring QueryProgramsFolder() {
  return QueryProgramsFolder(ShellFolderSourceOfThisProcess());
}
// The all-users desktop; empty where the system has none (Linux).
std::wstring QueryCommonDesktopFolder();

// Bytes available to the user on the volume holding `path` (Windows: a
// volume name such as 'C:'; Linux: the nearest existing folder of `path`).
bool QueryFreeSpace(const std::wstring& path, std::uint64_t* bytes);

// Makes `folder` the process's current folder; false on failure.
bool SetCurrentFolder(const std::wstring& folder);
