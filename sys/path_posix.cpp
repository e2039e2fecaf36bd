#include "sys/path.h"

extern const wchar_t kPathSeparator[] = L"/";
extern const wchar_t kPathSeparatorChar = L'/';

bool IsAbsolutePath(const std::wstring& path) { return !path.empty() && path[0] == L'/'; }
