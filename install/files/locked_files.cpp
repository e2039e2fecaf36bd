#include "install/files/locked_files.h"

#include <random>

#include "sys/files.h"
#include "sys/os.h"
#include "sys/text.h"

std::wstring MakeAsideName(const std::wstring& folder, int index) {
  std::random_device source;
  std::mt19937 generator(source());
  std::uniform_real_distribution<double> draw(1.0, 2.0);
  std::string random_text = FormatText("%f", draw(generator));
  return FormatWideText(L"%s%s%d.del", folder.c_str(), Utf8ToWide(random_text).c_str(), index);
}

bool MoveLockedFileAside(const std::wstring& target, const std::wstring& installDir,
                         const std::wstring& asideFolder, int index) {
  if (!PathExists(target) || IsDirectory(target)) return false;
  std::wstring first = MakeAsideName(installDir, index);
  std::wstring second = MakeAsideName(asideFolder, index);
  if (!RenamePath(target, first)) return false;
  MovePath(first, second);
  ScheduleDeleteAtReboot(second);
  return true;
}

bool IsAsideName(const std::wstring& name) {
  // "1." six decimals, the item index (one digit or more), ".del".
  const std::size_t fixed = 2 + 6, suffix = 4;
  if (name.size() < fixed + 1 + suffix || name.compare(0, 2, L"1.") != 0 ||
      name.compare(name.size() - suffix, suffix, L".del") != 0) {
    return false;
  }
  for (std::size_t i = 2; i < name.size() - suffix; ++i) {
    if (name[i] < L'0' || name[i] > L'9') return false;
  }
  return true;
}

int RemoveAsideFiles(const std::wstring& folder) {
  int removed = 0;
  for (const std::wstring& name : ListFolder(folder)) {
    if (IsAsideName(name) && RemoveFile(folder + name)) ++removed;
  }
  return removed;
}
