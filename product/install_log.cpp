#include "product/install_log.h"

#include "product/profile.h"
#include "sys/os.h"
#include "sys/text.h"

std::wstring InstallLogPath() {
  std::wstring temp = QueryTempDirectory();
  if (temp.empty()) return {};
  return FormatWideText(L"%s%s-install.log", temp.c_str(), kProductFolder);
}
