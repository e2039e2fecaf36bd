#include "product/install_folder.h"

std::wstring DefaultInstallBase(const std::wstring& local_app_data) {
  // The product lives in the roaming profile: ...\AppData\Local\ becomes
  // ...\AppData\Roaming\. A path without "Local" is used as it is.
  std::wstring base = local_app_data;
  std::size_t at = base.rfind(L"Local");
  if (at != std::wstring::npos) base.replace(at, 5, L"Roaming");
  return base;
}
