#include "sys/path.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "sys/text.h"

extern const wchar_t kPathSeparator[] = L"/";
extern const wchar_t kPathSeparatorChar = L'/';
extern const wchar_t kPathSeparators[] = L"/";

bool IsPathSeparator(wchar_t c) { return c == L'/'; }

bool IsAbsolutePath(const std::wstring& path) { return !path.empty() && path[0] == L'/'; }

std::wstring AbsolutePath(const std::wstring& path) {
  if (path.empty() || IsAbsolutePath(path)) return path;
  // glibc allocates a buffer as long as the folder needs.
  std::unique_ptr<char, decltype(&std::free)> current(::getcwd(nullptr, 0), &std::free);
  if (!current) return path;
  return WithTrailingSeparator(Utf8ToWide(current.get())) + path;
}

bool SamePath(const std::wstring& a, const std::wstring& b) { return a == b; }
