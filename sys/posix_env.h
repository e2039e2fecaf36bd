// The user's home and XDG base folders on Linux (no trailing '/'), from the
// environment with the XDG defaults. Linux-only helper of the sys layer.
#pragma once

#include <string>
#include <vector>

std::string HomeFolder();
std::string XdgConfigHome();
std::string XdgDataHome();
std::string XdgCacheHome();
std::string XdgStateHome();

// One line of $XDG_CONFIG_HOME/user-dirs.dirs that names a user folder:
// XDG_DESKTOP_DIR="$HOME/Desktop" gives the key "XDG_DESKTOP_DIR" and the
// folder with "$HOME" (the only expansion the format allows, and only at
// its start) put in. `folder` is empty when the line's value is no
// absolute path or has no closing quote.
struct UserDirLine {
  std::string key;
  std::string folder;
};
// The file's XDG_... lines in their order; empty when it is missing.
std::vector<UserDirLine> ReadUserDirs();
