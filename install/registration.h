// Registering the product with the system after the extraction: the
// uninstall entry in the current user's registry and the install record
// main.ini in the install directory. Worker thread; quiet on failure (an
// item that cannot be written is left out and the next one is tried).
#pragma once

#include <string>

#include "app/install_context.h"

// The key below kUninstallKeyBase named after kProductFolder, with
// DisplayName, UninstallString, DisplayIcon, DisplayVersion and Publisher.
// UninstallString holds the uninstaller's path in double quotes: unquoted,
// a path with spaces ('C:\Program Files\...') lets the system start a
// different program ('C:\Program.exe') when the user uninstalls.
void WriteUninstallEntry(const InstallContext& context);

// The key path of the uninstall entry (code page 936).
std::string UninstallKeyPath();

// main.ini in installDir: [info] InstDt (`installTime`, the local time
// text), setup, packdt, bdvid; [uinfo] mid, pos, os, ver, app. Keys that
// exist are replaced, everything else in the file is kept.
void WriteInstallRecord(const InstallContext& context, const std::string& installTime);
