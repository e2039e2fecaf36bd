#include "sys/path.h"

bool EndsInPathSeparator(const std::wstring& path) {
  return !path.empty() && IsPathSeparator(path.back());
}

std::wstring WithoutTrailingSeparators(std::wstring path) {
  while (path.size() > 1 && IsPathSeparator(path.back())) path.pop_back();
  return path;
}

std::wstring WithoutTrailingSeparatorsKeepingRoot(std::wstring path) {
  const bool driveRoot = kPathSeparatorChar == L'\\' && path.size() >= 3 && path[1] == L':' &&
                         IsPathSeparator(path[2]);
  const std::size_t keep = driveRoot ? 3 : 1;
  while (path.size() > keep && IsPathSeparator(path.back())) path.pop_back();
  return path;
}

std::wstring WithTrailingSeparator(std::wstring path) {
  if (!path.empty() && !EndsInPathSeparator(path)) path += kPathSeparator;
  return path;
}
