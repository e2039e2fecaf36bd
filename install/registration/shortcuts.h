// The product's shortcuts: on the desktop, in a start-menu folder named
// after the product (product and uninstaller), and in the folder
// "常用软件" of the public desktop where that folder already exists.
// On Linux also the product icon in the icon theme.
// Worker thread; quiet on failure (a shortcut that cannot be made is
// missing and the next one is tried).
#pragma once

#include <string>
#include <vector>

#include "product/install_context.h"

// Windows: shell link files (.lnk). Linux: Desktop Entry files (.desktop).
extern const wchar_t kShortcutExtension[];

// One shortcut: the shortcut file that starts `target` in the target's
// folder, with no arguments.
struct ShortcutSpec {
  std::wstring target;
  std::wstring file;
  // Linux: the entry's Name (a .lnk is named by its file).
  std::wstring name;
  // Linux: the uninstaller's entry goes to the Settings category, out of
  // the list of applications.
  bool uninstaller = false;
};

// Makes (or replaces) the shortcut. Linux: a Desktop Entry with the
// product's Icon (kIconName), Categories (kDesktopCategories, or Settings
// for the uninstaller) and StartupWMClass (kStartupWmClass). Platform file.
void CreateShortcut(const ShortcutSpec& shortcut);

// How the platform names the shortcuts. Windows: a start-menu folder and
// files named after the product (kDisplayName, "卸载"). Linux: the entries
// straight in the applications folder under ASCII desktop IDs made from
// kProductIdW ("tazel.desktop", "tazel-uninstall.desktop"), their shown
// names in the entries.
struct ShortcutNaming {
  std::wstring menuSubfolder;  // empty: the programs folder itself
  std::wstring productFile;    // without the extension
  std::wstring uninstallFile;
};
ShortcutNaming PlatformShortcutNaming();

// Linux: the product icon (the program's own PNGs, 48, 64, 128 and 256
// pixels) in the user's icon theme,
// $XDG_DATA_HOME/icons/hicolor/<size>/apps/<kIconName>.png; true when every
// size is there. Windows: the executable carries its icon; nothing to do
// (false).
bool InstallProductIcon();
// Where InstallProductIcon puts the icon's sizes, smallest first; empty on
// Windows.
std::vector<std::wstring> ProductIconPaths();

// The shortcut paths CreateShortcuts makes for `context`, for tests.
struct ShortcutPlan {
  std::wstring productExe, uninstallerExe;
  std::wstring startMenuFolder;  // ends in a separator
  std::wstring desktopShortcut, startMenuShortcut, uninstallShortcut;
  std::wstring commonSoftwareFolder;    // empty where there is no public desktop
  std::wstring commonSoftwareShortcut;  // made only when that folder exists
  std::wstring productName, uninstallName;  // shown names (Linux entries)
};
ShortcutPlan PlanShortcuts(const InstallContext& context);

void CreateShortcuts(const InstallContext& context);
