#include "sys/posix_env.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace {

std::string FromEnv(const char* name) {
  const char* value = std::getenv(name);
  return value && value[0] == '/' ? std::string(value) : std::string();
}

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
