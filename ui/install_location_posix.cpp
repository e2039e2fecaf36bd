/*
 * Both functions return their argument unchanged, even when it is empty.
 */
#include "ui/install_location.h"

std::wstring DefaultInstallBase(const std::wstring& local_app_data) { return local_app_data; }

std::wstring FreeSpaceProbePath(const std::wstring& install_dir) { return install_dir; }
