#include "install/files/folder_walk.h"

bool LeadsElsewhere(const std::wstring&) { return false; }
