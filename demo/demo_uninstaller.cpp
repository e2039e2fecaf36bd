// The demo product's uninstaller: asks first (unless started with its
// silent switch, "/S" or "--silent"), then removes everything the
// installation made — the shortcuts, the product icon, the uninstall entry
// with its key, the files moved aside during installs, the installer's
// support log, and in the install directory it runs from exactly the files
// the record of installed files lists (remove_installation.h): what the
// user keeps there, and anything behind a link, stays, and so does the
// folder then. The machine id stays: it names the machine, not the
// installation.
//
// It only works in a folder that holds an install record (main.ini), so a
// copy started from anywhere else deletes nothing there. Exit codes: 0
// removed, 1 not an install folder, 2 something could not be removed,
// 3 the user declined (or could not be asked).
#include <filesystem>
#include <string>
#include <vector>

#include "demo/demo_identity.h"
#include "demo/uninstall_platform.h"
#include "install/files/locked_files.h"
#include "install/registration/registration.h"
#include "install/registration/remove_installation.h"
#include "install/registration/shortcuts.h"
#include "product/install_context.h"
#include "product/install_log.h"
#include "product/profile.h"
#include "sys/files.h"
#include "sys/os.h"
#include "sys/text.h"

namespace fs = std::filesystem;

namespace {

bool SilentSwitchGiven(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "/S" || arg == "--silent") return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  InstallContext context;
  context.installDir = QueryOwnDirectory();
  context.osBits = QueryOsBitness();
  if (context.installDir.empty() || !PathExists(context.installDir + L"main.ini")) return 1;

  // 确定要卸载%s吗？
  if (!SilentSwitchGiven(argc, argv) &&
      !ConfirmUninstall(kDisplayName, FormatWideText(L"\u786e\u5b9a\u8981\u5378\u8f7d%s\u5417\uff1f",
                                                     kDisplayName))) {
    return 3;
  }

  ShortcutPlan plan = PlanShortcuts(context);
  RemoveFile(plan.desktopShortcut);
  RemoveFile(plan.startMenuShortcut);
  RemoveFile(plan.uninstallShortcut);
  if (!plan.commonSoftwareShortcut.empty()) RemoveFile(plan.commonSoftwareShortcut);
  std::error_code ec;
  fs::remove(fs::u8path(WideToUtf8(plan.startMenuFolder)), ec);  // only when empty
  const std::vector<std::wstring> icons = ProductIconPaths();
  for (const std::wstring& icon : icons) RemoveFile(icon);
  bool key_gone = DeleteUninstallKey(UninstallKeyPath());

  // Files that installs moved aside, and the installer's own log.
  std::wstring temp = QueryTempDirectory();
  if (!temp.empty()) RemoveAsideFiles(temp);
  std::wstring log = InstallLogPath();
  if (!log.empty()) {
    RemoveFile(log);
    RemoveFile(log + L".old");
  }

  // The running uninstaller itself cannot be deleted on Windows: it goes
  // aside like any file in use, and the folder follows at the next start.
  std::wstring self = QueryModulePath();
  if (!RemoveFile(self)) MoveLockedFileAside(self, context.installDir, QueryTempDirectory(), 0);
  // Besides what the record lists: the product's programs and the log the
  // demo product keeps beside itself. An installation from before the
  // record loses only these (and main.ini): anything else there may be the
  // user's and stays.
  std::vector<std::wstring> product_files = {kMainExe, kUninstallerExe, L"demo_runs.log"};
  if (kMainExe64[0]) product_files.push_back(kMainExe64);
  RemovalResult removed = RemoveInstallation(context.installDir, product_files);
  RemoveEmptyInstallFolders(icons, plan.startMenuShortcut);
  return !removed.kept.empty() || !key_gone ? 2 : 0;
}
