#include "sys/path.h"

extern const wchar_t kPathSeparator[] = L"/";
extern const wchar_t kPathSeparatorChar = L'/';
