#include "product/install_log.h"

#include "product/profile.h"
#include "sys/admin_folder.h"
#include "sys/os.h"
#include "sys/text.h"

std::wstring InstallLogPath() {
  // Elevated, the log and its rotation stay out of the folders the plain
  // user's programs can rewrite; no such folder: no log.
  const std::wstring folder = RunsElevated() ? AdminDataFolder(kProductFolder) : QueryTempDirectory();
  if (folder.empty()) return {};
  return FormatWideText(L"%s%s-install.log", folder.c_str(), kProductFolder);
}
