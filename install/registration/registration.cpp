#include "install/registration/registration.h"

#include <algorithm>

#include "install/registration/ini_file.h"
#include "product/profile.h"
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

std::vector<UninstallValue> UninstallEntryValues(const InstallContext& context,
                                                 const UninstallDetails& details) {
  // Paths go through the wide call when code page 936 cannot hold them
  // (C:\Users\Jörg\...), so they are never cut short.
  std::wstring dir = SingleLine(context.installDir);
  std::wstring uninstaller = FormatWideText(L"\"%s%s\"", dir.c_str(), kUninstallerExe);
  auto text = [](const char* name, std::wstring value) {
    return UninstallValue{name, std::move(value), 0, false};
  };
  auto number = [](const char* name, std::uint32_t value) {
    return UninstallValue{name, std::wstring(), value, true};
  };
  std::uint64_t kilobytes = details.packageBytes / 1024 + (details.packageBytes % 1024 != 0);
  std::vector<UninstallValue> values = {
      text("DisplayName", Cp936ToWide(kDisplayNameA)),
      text("UninstallString", uninstaller),
      text("DisplayIcon",
           FormatWideText(L"%s%s", dir.c_str(), MainExecutableName(context.osBits).wide)),
      text("DisplayVersion", Cp936ToWide(context.productVersion.empty() ? kProductVersion
                                                                        : context.productVersion.c_str())),
      text("Publisher", Cp936ToWide(kPublisherA)),
      text("InstallLocation", dir),
      number("EstimatedSize",
             static_cast<std::uint32_t>(std::min<std::uint64_t>(kilobytes, 0xffffffffu))),
      text("InstallDate", Cp936ToWide(details.installDate)),
      number("NoModify", 1),
      number("NoRepair", 1),
  };
  if (kUninstallerSilentSwitch[0] != L'\0') {
    values.push_back(text("QuietUninstallString",
                          FormatWideText(L"%s %s", uninstaller.c_str(), kUninstallerSilentSwitch)));
  }
  return values;
}

bool WriteUninstallValueToRegistry(const std::string& key_path, const UninstallValue& value) {
  const RegistryHive hive = RegistryHive::kCurrentUser;
  return value.isNumber ? WriteRegistryDword(hive, key_path, value.name, value.number)
                        : WriteRegistryWideText(hive, key_path, value.name, value.text);
}

void WriteUninstallEntry(const InstallContext& context, const UninstallDetails& details,
                         const UninstallValueWriter& write) {
  const std::string key = UninstallKeyPath();
  const std::vector<UninstallValue> values = UninstallEntryValues(context, details);
  const UninstallValue* icon = nullptr;
  bool iconWritten = false;
  for (const UninstallValue& value : values) {
    bool written = write(key, value);
    if (value.name == "DisplayIcon") {
      icon = &value;
      iconWritten = written;
    }
    if (value.name == "InstallLocation" && icon && !iconWritten) write(key, *icon);
  }
}

std::string InstallDateFromTimeText(const std::string& time_text) {
  // "%d-%02d-%02d ...": a year of four digits in practice.
  if (time_text.size() < 10 || time_text[4] != '-' || time_text[7] != '-') return {};
  std::string date = time_text.substr(0, 4) + time_text.substr(5, 2) + time_text.substr(8, 2);
  for (char c : date) {
    if (c < '0' || c > '9') return {};
  }
  return date;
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
  std::vector<IniValue> values;
  for (const Entry& entry : entries) {
    values.push_back({entry.section, entry.key, SingleLine(Cp936ToWide(entry.value))});
  }
  WriteIniValues(path, values);
}
