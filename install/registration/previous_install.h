// Where an earlier installation of the product lives, so that a reinstall
// or an upgrade goes over it instead of making a second copy elsewhere.
// Stateless; any thread.
#pragma once

#include <string>

// The install folder the uninstall entry records (ending in a separator),
// or empty when there is no entry, or the folder it names holds no main.ini
// of this product or is refused as an install folder (folder_safety.h). It
// is InstallLocation, or, for an entry written before that value existed,
// the folder of the uninstaller in UninstallString. (A main.ini is asked
// for, not the record of installed files, so that installs made before the
// record existed are still found.)
std::wstring PreviousInstallDir();

// The rule on the entry's two values, without the check that the folder
// exists: empty unless the result is absolute.
std::wstring InstallDirFromEntry(const std::wstring& install_location,
                                 const std::wstring& uninstall_string);
