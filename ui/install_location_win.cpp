/*
 * Keeps the first two characters; a shorter path passes whole.
 */
#include "ui/install_location.h"

std::wstring FreeSpaceProbePath(const std::wstring& install_dir) { return install_dir.substr(0, 2); }
