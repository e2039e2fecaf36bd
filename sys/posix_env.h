// The user's home and XDG base folders on Linux (no trailing '/'), from the
// environment with the XDG defaults. Linux-only helper of the sys layer.
#pragma once

#include <string>

std::string HomeFolder();
std::string XdgConfigHome();
std::string XdgDataHome();
std::string XdgCacheHome();
std::string XdgStateHome();
