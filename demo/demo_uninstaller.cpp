// The demo product's uninstaller: removes what the installation made — the
// shortcuts, the uninstall entry and the install directory it runs from.
// It only removes a folder that holds an install record (main.ini), so a
// copy started from anywhere else deletes nothing there.
#include <filesystem>
#include <string>

#include "demo/demo_identity.h"
#include "install/locked_files.h"
#include "install/registration.h"
#include "install/shortcuts.h"
#include "sys/files.h"
#include "sys/os.h"
#include "sys/text.h"

namespace fs = std::filesystem;

int main() {
  InstallContext context;
  context.installDir = QueryOwnDirectory();
  context.osBits = QueryOsBitness();
  if (context.installDir.empty() || !PathExists(context.installDir + L"main.ini")) return 1;

  ShortcutPlan plan = PlanShortcuts(context);
  RemoveFile(plan.desktopShortcut);
  RemoveFile(plan.startMenuShortcut);
  RemoveFile(plan.uninstallShortcut);
  if (!plan.commonSoftwareShortcut.empty()) RemoveFile(plan.commonSoftwareShortcut);
  std::error_code ec;
  fs::remove(fs::u8path(WideToUtf8(plan.startMenuFolder)), ec);  // only when empty
  DeleteUninstallKey(UninstallKeyPath());

  // The running uninstaller itself cannot be deleted on Windows: it goes
  // aside like any file in use, and the folder follows at the next start.
  std::wstring self = QueryModulePath();
  if (!RemoveFile(self)) MoveLockedFileAside(self, context.installDir, QueryTempDirectory(), 0);
  fs::remove_all(fs::u8path(WideToUtf8(context.installDir)), ec);
  return ec ? 2 : 0;
}
