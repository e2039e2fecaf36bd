#include "sys/posix_env.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace {

std::string FromEnv(const char* name) {
  const char* value = std::getenv(name);
  return value && value[0] == '/' ? std::string(value) : std::string();
}

// Stops at one character, so that the root stays "/".
std::string StripSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string HomeFolder() {
  std::string home = FromEnv("HOME");
  if (home.empty()) {
    if (const passwd* pw = ::getpwuid(::getuid())) home = pw->pw_dir ? pw->pw_dir : "";
  }
  return StripSlashes(home.empty() ? "/" : home);
}

std::string XdgConfigHome() {
  std::string v = FromEnv("XDG_CONFIG_HOME");
  return v.empty() ? HomeFolder() + "/.config" : StripSlashes(v);
}

std::string XdgDataHome() {
  std::string v = FromEnv("XDG_DATA_HOME");
  return v.empty() ? HomeFolder() + "/.local/share" : StripSlashes(v);
}

std::string XdgCacheHome() {
  std::string v = FromEnv("XDG_CACHE_HOME");
  return v.empty() ? HomeFolder() + "/.cache" : StripSlashes(v);
}

std::string XdgStateHome() {
  std::string v = FromEnv("XDG_STATE_HOME");
  return v.empty() ? HomeFolder() + "/.local/state" : StripSlashes(v);
}

std::vector<UserDirLine> ReadUserDirs() {
  std::vector<UserDirLine> lines;
  std::ifstream in(XdgConfigHome() + "/user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t open = line.find("=\"");
    if (line.compare(0, 4, "XDG_") != 0 || open == std::string::npos) continue;
    UserDirLine dir{line.substr(0, open), line.substr(open + 2)};
    const std::size_t quote = dir.folder.find('"');
    dir.folder.resize(quote == std::string::npos ? 0 : quote);
    if (dir.folder.compare(0, 5, "$HOME") == 0) dir.folder = HomeFolder() + dir.folder.substr(5);
    if (dir.folder.empty() || dir.folder[0] != '/') dir.folder.clear();
    lines.push_back(dir);
  }
  return lines;
}
