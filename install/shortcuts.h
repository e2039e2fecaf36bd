// The product's shortcuts: on the desktop, in a start-menu folder named
// after the product (product and uninstaller), and in the folder
// "常用软件" of the public desktop where that folder already exists.
// Worker thread; quiet on failure (a shortcut that cannot be made is
// missing and the next one is tried).
#pragma once

#include <string>

#include "app/install_context.h"

// Windows: shell link files (.lnk). Linux: Desktop Entry files (.desktop).
extern const wchar_t kShortcutExtension[];

// Makes (or replaces) the shortcut file `shortcut` that starts `target` in
// the target's folder, with no arguments. On Linux the entry's Name is the
// shortcut's file name without its extension. Platform file.
void CreateShortcut(const std::wstring& target, const std::wstring& shortcut);

// The shortcut paths CreateShortcuts makes for `context`, for tests.
struct ShortcutPlan {
  std::wstring productExe, uninstallerExe;
  std::wstring startMenuFolder;  // ends in a separator
  std::wstring desktopShortcut, startMenuShortcut, uninstallShortcut;
  std::wstring commonSoftwareFolder;    // empty where there is no public desktop
  std::wstring commonSoftwareShortcut;  // made only when that folder exists
};
ShortcutPlan PlanShortcuts(const InstallContext& context);

void CreateShortcuts(const InstallContext& context);
