#include "install/registration.h"

#include "app/profile.h"
#include "install/ini_file.h"
#include "sys/registry.h"
#include "sys/text.h"

namespace {

// A value on one line: a control character (a newline in the installer's
// file name, say) would add lines to main.ini and to the registry store.
std::wstring SingleLine(std::wstring text) {
  for (wchar_t& c : text) {
    if (c < 0x20 || c == 0x7f) c = L'_';
  }
  return text;
}

}  // namespace

std::string UninstallKeyPath() {
  return FormatText("%s%s", kUninstallKeyBase, WideToCp936(kProductFolder).c_str());
}

void WriteUninstallEntry(const InstallContext& context) {
  // Paths go through the wide call when code page 936 cannot hold them
  // (C:\Users\Jörg\...), so they are never cut short.
  std::wstring dir = SingleLine(context.installDir);
  std::wstring icon = FormatWideText(L"%s%s", dir.c_str(), MainExecutableName(context.osBits).wide);
  std::wstring uninstall = FormatWideText(L"\"%s%s\"", dir.c_str(), kUninstallerExe);
  std::string key = UninstallKeyPath();
  const RegistryHive hive = RegistryHive::kCurrentUser;
  WriteRegistryText(hive, key, "DisplayName", kDisplayNameA);
  WriteRegistryWideText(hive, key, "UninstallString", uninstall);
  WriteRegistryWideText(hive, key, "DisplayIcon", icon);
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
    WriteIniValue(path, entry.section, entry.key, SingleLine(Cp936ToWide(entry.value)));
  }
}
