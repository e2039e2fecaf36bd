#include "install/files/folder_walk.h"

#include <algorithm>

#include "install/files/item_file.h"
#include "sys/files.h"
#include "sys/path.h"

Way WayTo(const std::wstring& folder, const std::wstring& relative) {
  auto judge = [](const std::wstring& path) {
    if (IsLinkOrReparsePoint(path) || LeadsElsewhere(path)) return Way::kBlocked;
    if (!PathExists(path)) return Way::kMissing;
    return IsDirectory(path) ? Way::kOpen : Way::kBlocked;
  };
  auto native = [](std::wstring path) {
    std::replace(path.begin(), path.end(), L'/', kPathSeparatorChar);
    return path;
  };
  if (folder.empty()) return Way::kBlocked;
  Way way = judge(folder.substr(0, folder.size() - 1));
  for (std::size_t slash = relative.find(L'/'); way == Way::kOpen && slash != std::wstring::npos;
       slash = relative.find(L'/', slash + 1)) {
    way = judge(folder + native(relative.substr(0, slash)));
  }
  return way;
}
