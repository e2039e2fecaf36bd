#include "sys/path.h"

extern const wchar_t kPathSeparator[] = L"\\";
extern const wchar_t kPathSeparatorChar = L'\\';

bool IsAbsolutePath(const std::wstring& path) {
  auto slash = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  bool letter = path.size() >= 3 && ((path[0] >= L'A' && path[0] <= L'Z') ||
                                     (path[0] >= L'a' && path[0] <= L'z'));
  if (letter && path[1] == L':' && slash(path[2])) return true;
  return path.size() >= 3 && slash(path[0]) && slash(path[1]) && !slash(path[2]);
}
