// Where an earlier installation of the product lives, so that a reinstall
// or an upgrade goes over it instead of making a second copy elsewhere.
// Stateless; any thread.
#pragma once

#include <string>

// The install folder the uninstall entry records (ending in a separator),
// or empty when there is no entry or it names no existing folder. It is
// InstallLocation, or, for an entry written before that value existed, the
// folder of the uninstaller in UninstallString.
std::wstring PreviousInstallDir();

// The rule on the entry's two values, without the check that the folder
// exists: empty unless the result is absolute.
std::wstring InstallDirFromEntry(const std::wstring& install_location,
                                 const std::wstring& uninstall_string);

// The folder an installation goes to: `requested` (named on the command
// line, used as it is) when given, else `previous`, else `fallback`. The
// result ends in a separator.
std::wstring ChooseInstallDir(const std::wstring& requested, const std::wstring& previous,
                              const std::wstring& fallback);
