#include <pwd.h>
#include <unistd.h>

#include <filesystem>

#include "demo/demo_identity.h"
#include "sys/posix_env.h"

std::string DescribeCurrentUser() {
  uid_t uid = ::geteuid();
  const passwd* entry = ::getpwuid(uid);
  return std::string(entry ? entry->pw_name : "?") + " uid=" + std::to_string(uid);
}

bool IsElevated() { return ::geteuid() == 0; }

bool DeleteUninstallKey(const std::string& key_path) {
  // The registry store keeps a key as a folder per path part (see
  // sys/registry.h); the entry's parts are plain names that need no escape.
  std::string folder = XdgConfigHome() + "/winreg/HKEY_CURRENT_USER";
  std::string part;
  for (char c : key_path + "\\") {
    if (c != '\\') {
      part.push_back(c);
      continue;
    }
    if (part.empty()) continue;
    if (part == "." || part == ".." || part.find('/') != std::string::npos) return false;
    folder += "/" + part;
    part.clear();
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return !ec;
}
