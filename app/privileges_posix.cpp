#include "app/privileges.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "sys/files.h"

namespace {

bool ParseId(const char* text, unsigned long* id) {
  if (!text || !*text) return false;
  char* end = nullptr;
  *id = std::strtoul(text, &end, 10);
  return end && *end == '\0';
}

// The audit login uid: the user who logged in to the session this process
// belongs to, kept across su and doas. False when unset (no login session,
// written as (uid_t)-1) or unreadable.
bool LoginUid(unsigned long* uid) {
  ScopedFile file = OpenFile(L"/proc/self/loginuid", "rb");
  std::optional<std::string> text = file ? ReadOpenFile(file.get(), 31) : std::nullopt;
  if (!text || text->empty()) return false;
  if (text->back() == '\n') text->pop_back();
  return ParseId(text->c_str(), uid) && *uid != static_cast<unsigned long>(static_cast<uid_t>(-1));
}

// The user a start as root is meant for: the one sudo or pkexec names, or
// without either (su, doas) the owner of the login session.
bool InvokingUid(unsigned long* uid) {
  return ParseId(std::getenv("SUDO_UID"), uid) || ParseId(std::getenv("PKEXEC_UID"), uid) ||
         LoginUid(uid);
}

}  // namespace

void AdjustProcessStartup() {
  if (::geteuid() != 0) return;
  unsigned long uid = 0;
  // A root login session installs for root.
  if (!InvokingUid(&uid) || uid == 0) return;
  const passwd* pw = ::getpwuid(static_cast<uid_t>(uid));
  if (!pw) return;
  std::string name = pw->pw_name, home = pw->pw_dir;
  gid_t gid = pw->pw_gid;
  // Groups first, then gid, then uid: once uid changes the rest is locked.
  if (::initgroups(name.c_str(), gid) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
    std::_Exit(1);  // never go on half-switched as root
  }
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("USER", name.c_str(), 1);
  ::setenv("LOGNAME", name.c_str(), 1);
  // Folders inherited from root's session would point into root's home.
  for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                          "TMPDIR"}) {
    ::unsetenv(var);
  }
  std::string runtime = "/run/user/" + std::to_string(uid);
  if (::access(runtime.c_str(), W_OK) == 0) ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  else ::unsetenv("XDG_RUNTIME_DIR");
}
