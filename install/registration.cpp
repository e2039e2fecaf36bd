#include "install/registration.h"

#include "app/profile.h"
#include "install/ini_file.h"
#include "sys/registry.h"
#include "sys/text.h"

std::string UninstallKeyPath() {
  return FormatText("%s%s", kUninstallKeyBase, WideToCp936(kProductFolder).c_str());
}

void WriteUninstallEntry(const InstallContext& context) {
  std::string dir = WideToCp936(context.installDir);
  std::string icon = FormatText("%s%s", dir.c_str(), MainExecutableName(context.osBits).narrow);
  std::string uninstall = FormatText("\"%s%s\"", dir.c_str(), kUninstallerExeA);
  std::string key = UninstallKeyPath();
  const RegistryHive hive = RegistryHive::kCurrentUser;
  WriteRegistryText(hive, key, "DisplayName", kDisplayNameA);
  WriteRegistryText(hive, key, "UninstallString", uninstall);
  WriteRegistryText(hive, key, "DisplayIcon", icon);
  WriteRegistryText(hive, key, "DisplayVersion", kProductVersion);
  WriteRegistryText(hive, key, "Publisher", kPublisherA);
}

void WriteInstallRecord(const InstallContext& context, const std::string& installTime) {
  std::wstring path = FormatWideText(L"%smain.ini", context.installDir.c_str());
  struct Entry {
    const wchar_t* section;
    const wchar_t* key;
    const std::string& value;
  } entries[] = {
      {L"info", L"InstDt", installTime},       {L"info", L"setup", context.setupName},
      {L"info", L"packdt", context.setupVersion}, {L"info", L"bdvid", context.bdvid},
      {L"uinfo", L"mid", context.machineId},   {L"uinfo", L"pos", context.pos},
      {L"uinfo", L"os", context.osName},       {L"uinfo", L"ver", context.appVer},
      {L"uinfo", L"app", context.appId},
  };
  for (const Entry& entry : entries) {
    WriteIniValue(path, entry.section, entry.key, Cp936ToWide(entry.value));
  }
}
