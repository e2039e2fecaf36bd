// Registering the product with the system after the extraction: the
// uninstall entry in the current user's registry and the install record
// main.ini in the install directory. Worker thread; quiet on failure (an
// item that cannot be written is left out and the next one is tried).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "product/install_context.h"

// What the uninstall entry says beyond the install context.
struct UninstallDetails {
  std::uint64_t packageBytes = 0;  // the package's items, uncompressed
  std::string installDate;         // YYYYMMDD, local time
};

// One value of the uninstall entry: REG_SZ text (written as
// WriteRegistryWideText writes it) or a REG_DWORD number.
struct UninstallValue {
  std::string name;
  std::wstring text;
  std::uint32_t number = 0;
  bool isNumber = false;
};

// The uninstall entry's values in the order they are written:
// DisplayName, UninstallString, DisplayIcon, DisplayVersion (the
// context's productVersion, else the profile's), Publisher,
// then InstallLocation (installDir), EstimatedSize (KB, rounded up),
// InstallDate, NoModify = 1, NoRepair = 1 and, when the uninstaller takes
// a silent switch (kUninstallerSilentSwitch), QuietUninstallString.
// Control characters in the install folder are written as '_'.
// UninstallString holds the uninstaller's path in double quotes: unquoted,
// a path with spaces ('C:\Program Files\...') lets the system start a
// different program ('C:\Program.exe') when the user uninstalls.
std::vector<UninstallValue> UninstallEntryValues(const InstallContext& context,
                                                 const UninstallDetails& details);

// Writes one value below the key path; true when it was set.
using UninstallValueWriter =
    std::function<bool(const std::string& key_path, const UninstallValue& value)>;
// The registry of the current user.
bool WriteUninstallValueToRegistry(const std::string& key_path, const UninstallValue& value);

// The key below kUninstallKeyBase named after kProductFolder, with the
// values above, each written on its own. A DisplayIcon whose first write
// failed is tried once more after InstallLocation; one that was written is
// left as it is.
void WriteUninstallEntry(const InstallContext& context, const UninstallDetails& details,
                         const UninstallValueWriter& write = WriteUninstallValueToRegistry);

// "20240506" from a local time text "2024-05-06 07:08:09 012"; empty when
// the text has no such date.
std::string InstallDateFromTimeText(const std::string& time_text);

// The key path of the uninstall entry (code page 936).
std::string UninstallKeyPath();

// main.ini in installDir: [info] InstDt (`installTime`, the local time
// text), setup, packdt, bdvid; [uinfo] mid, pos, os, ver, app. Keys that
// exist are replaced, everything else in the file is kept.
void WriteInstallRecord(const InstallContext& context, const std::string& installTime);
