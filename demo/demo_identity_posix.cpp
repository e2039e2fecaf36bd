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
  if (ec) return false;
  // Key folders left empty go too, up to the hive's folder: the store
  // keeps nothing of the product (the machine id's key is not empty).
  std::filesystem::path hive = XdgConfigHome() + "/winreg/HKEY_CURRENT_USER";
  for (std::filesystem::path parent = std::filesystem::path(folder).parent_path();
       parent != hive && parent.native().size() > hive.native().size();
       parent = parent.parent_path()) {
    std::error_code empty_ec;
    if (!std::filesystem::is_empty(parent, empty_ec) || empty_ec ||
        !std::filesystem::remove(parent, empty_ec)) {
      break;
    }
  }
  return true;
}
