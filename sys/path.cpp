#include "sys/path.h"

bool EndsInPathSeparator(const std::wstring& path) {
  return !path.empty() && IsPathSeparator(path.back());
}

std::wstring WithoutTrailingSeparators(std::wstring path) {
  while (path.size() > 1 && IsPathSeparator(path.back())) path.pop_back();
  return path;
}
