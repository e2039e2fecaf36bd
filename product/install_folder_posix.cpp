/*
 * The product folder lands directly below the data folder given.
 */
#include "product/install_folder.h"

std::wstring DefaultInstallBase(const std::wstring& local_app_data) { return local_app_data; }
