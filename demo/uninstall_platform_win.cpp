#include <windows.h>

#include "demo/uninstall_platform.h"

bool ConfirmUninstall(const std::wstring& title, const std::wstring& question) {
  return MessageBoxW(nullptr, question.c_str(), title.c_str(),
                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_SETFOREGROUND) == IDYES;
}

void RemoveEmptyInstallFolders(const std::vector<std::wstring>&, const std::wstring&) {}
