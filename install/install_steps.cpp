// The real install steps.
#include "install/install_steps.h"

#include "install/registration/installed_version.h"
#include "install/registration/post_install.h"
#include "install/registration/registration.h"
#include "install/registration/shortcuts.h"
#include "product/profile.h"

InstallSteps InstallSteps::Real(std::function<std::string()> localTime) {
  InstallSteps steps;
  steps.extract = ExtractPackage;
  steps.writeUninstallEntry = [localTime](const InstallContext& context, std::uint64_t bytes) {
    UninstallDetails details;
    details.packageBytes = bytes;
    details.installDate = InstallDateFromTimeText(localTime ? localTime() : std::string());
    WriteUninstallEntry(context, details);
  };
  steps.writeInstallRecord = [localTime](const InstallContext& context) {
    WriteInstallRecord(context, localTime ? localTime() : std::string());
  };
  steps.createShortcuts = CreateShortcuts;
  steps.runPostInstallActions = [](const InstallContext& context) { RunPostInstallActions(context); };
  steps.installedVersion = [](const InstallContext& context) {
    return InstalledVersion(context.installDir);
  };
  steps.installedFilesIntact = [](const std::wstring& installDir) {
    return InstalledFilesIntact(installDir);
  };
  steps.removeInstallation = [](const std::wstring& installDir) {
    // The product's programs besides the record, for a copy installed
    // before the record existed (the uninstaller names the same).
    std::vector<std::wstring> productFiles = {kMainExe, kUninstallerExe};
    if (kMainExe64[0]) productFiles.push_back(kMainExe64);
    return RemoveInstallation(installDir, productFiles);
  };
  steps.launch = LaunchAsDesktopUser;
  return steps;
}
