// The real install steps.
#include "install/install_steps.h"

#include "install/post_install.h"
#include "install/registration.h"
#include "install/shortcuts.h"

InstallSteps InstallSteps::Real(std::function<std::string()> localTime) {
  InstallSteps steps;
  steps.extract = ExtractPackage;
  steps.writeUninstallEntry = WriteUninstallEntry;
  steps.writeInstallRecord = [localTime](const InstallContext& context) {
    WriteInstallRecord(context, localTime ? localTime() : std::string());
  };
  steps.createShortcuts = CreateShortcuts;
  steps.runPostInstallActions = [](const InstallContext& context) { RunPostInstallActions(context); };
  steps.launch = [](const std::wstring& program, const std::wstring& folder) {
    LaunchAsDesktopUser(program, folder);
  };
  return steps;
}
