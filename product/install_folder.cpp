#include "product/install_folder.h"

#include "product/profile.h"
#include "sys/path.h"
#include "sys/text.h"

std::wstring AppendProductFolder(const std::wstring& location) {
  return FormatWideText(L"%s%s%s", location.c_str(), kProductFolder, kPathSeparator);
}

std::wstring InitialInstallDir(const std::wstring& requested, const std::wstring& previous,
                               const std::wstring& local_app_data) {
  if (!requested.empty()) return WithTrailingSeparator(requested);
  if (!previous.empty()) return WithTrailingSeparator(previous);
  return AppendProductFolder(DefaultInstallBase(local_app_data));
}
