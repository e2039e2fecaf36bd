#include "install/registration/shortcuts.h"

#include "product/profile.h"
#include "sys/files.h"
#include "sys/os.h"
#include "sys/path.h"
#include "sys/text.h"

namespace {

constexpr wchar_t kCommonSoftwareFolderName[] = L"\u5e38\u7528\u8f6f\u4ef6";  // 常用软件
constexpr wchar_t kUninstallNamePrefix[] = L"\u5378\u8f7d";                 // 卸载

}  // namespace

ShortcutPlan PlanShortcuts(const InstallContext& context) {
  const wchar_t* sep = kPathSeparator;
  const ShortcutNaming naming = PlatformShortcutNaming();
  ShortcutPlan plan;
  plan.productExe = context.installDir + MainExecutableName(context.osBits).wide;
  plan.uninstallerExe = context.installDir + kUninstallerExe;
  plan.productName = kDisplayName;
  plan.uninstallName = FormatWideText(L"%s%s", kUninstallNamePrefix, kDisplayName);
  std::wstring programs = QueryProgramsFolder();
  std::wstring desktop = QueryDesktopFolder();
  plan.startMenuFolder =
      naming.menuSubfolder.empty()
          ? FormatWideText(L"%s%s", programs.c_str(), sep)
          : FormatWideText(L"%s%s%s%s", programs.c_str(), sep, naming.menuSubfolder.c_str(), sep);
  plan.desktopShortcut = FormatWideText(L"%s%s%s%s", desktop.c_str(), sep,
                                        naming.productFile.c_str(), kShortcutExtension);
  plan.startMenuShortcut = FormatWideText(L"%s%s%s", plan.startMenuFolder.c_str(),
                                          naming.productFile.c_str(), kShortcutExtension);
  plan.uninstallShortcut = FormatWideText(L"%s%s%s", plan.startMenuFolder.c_str(),
                                          naming.uninstallFile.c_str(), kShortcutExtension);
  std::wstring common = QueryCommonDesktopFolder();
  if (!common.empty()) {
    plan.commonSoftwareFolder =
        FormatWideText(L"%s%s%s%s", common.c_str(), sep, kCommonSoftwareFolderName, sep);
    plan.commonSoftwareShortcut = FormatWideText(L"%s%s%s", plan.commonSoftwareFolder.c_str(),
                                                 kDisplayName, kShortcutExtension);
  }
  return plan;
}

void CreateShortcuts(const InstallContext& context) {
  ShortcutPlan plan = PlanShortcuts(context);
  InstallProductIcon();
  CreateDirectoryTree(plan.startMenuFolder);
  // The common software folder belongs to another program: use it when it
  // is there, never create it.
  if (!plan.commonSoftwareFolder.empty() && IsDirectory(plan.commonSoftwareFolder)) {
    CreateShortcut({plan.productExe, plan.commonSoftwareShortcut, plan.productName});
  }
  CreateShortcut({plan.productExe, plan.desktopShortcut, plan.productName});
  CreateShortcut({plan.productExe, plan.startMenuShortcut, plan.productName});
  CreateShortcut({plan.uninstallerExe, plan.uninstallShortcut, plan.uninstallName, true});
}
