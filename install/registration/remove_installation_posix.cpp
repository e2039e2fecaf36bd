#include <sys/stat.h>
#include <unistd.h>

#include "install/registration/remove_installation.h"
#include "sys/files.h"

bool RemoveFolderIfEmpty(const std::wstring& path) {
  const std::string native = NativePath(path);
  struct stat st;
  if (::lstat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // rmdir removes only an empty folder, and never what a link points to.
  return ::rmdir(native.c_str()) == 0;
}
