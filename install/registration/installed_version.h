// Which release is installed, and whether its files are still as the
// installer put them: what decides between "already current", a repair,
// an upgrade and a refused downgrade. Stateless; any thread (the job's).
#pragma once

#include <string>

#include "install/files/installed_files.h"

// The uninstall entry's DisplayVersion when the entry's folder is
// `installDir` (ends in a separator; compared as the file system compares
// names, so on Windows regardless of letter case) and that folder holds the
// record of installed files; empty otherwise (no entry, another folder, no
// record: an installation this installer cannot vouch for).
std::string InstalledVersion(const std::wstring& installDir);

// Whether every file of `record` is in `installDir` with its recorded size
// and CRC-32. Reads each file once, block by block.
bool InstalledFilesIntact(const std::wstring& installDir, const InstalledFiles& record);

// The same for the record in `installDir`; false when there is none.
bool InstalledFilesIntact(const std::wstring& installDir);
