#include "product/install_folder.h"

#include "product/profile.h"
#include "sys/path.h"
#include "sys/text.h"

namespace {

bool EndsInSeparator(const std::wstring& folder) {
  if (folder.empty()) return false;
  const wchar_t last = folder.back();
  // '/' separates folders on both platforms; '\\' only where it is the
  // platform's own separator (on Linux it is an ordinary character).
  return last == L'/' || last == kPathSeparatorChar;
}

}  // namespace

std::wstring WithSeparator(const std::wstring& folder) {
  if (folder.empty() || EndsInSeparator(folder)) return folder;
  return folder + kPathSeparator;
}

std::wstring AppendProductFolder(const std::wstring& location) {
  return FormatWideText(L"%s%s%s", location.c_str(), kProductFolder, kPathSeparator);
}

std::wstring InitialInstallDir(const std::wstring& requested, const std::wstring& previous,
                               const std::wstring& local_app_data) {
  if (!requested.empty()) return WithSeparator(requested);
  if (!previous.empty()) return WithSeparator(previous);
  return AppendProductFolder(DefaultInstallBase(local_app_data));
}
