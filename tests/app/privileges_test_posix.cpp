// Started as root on behalf of a user (sudo, pkexec, su, doas), the
// installer becomes that user before anything else, so nothing it makes
// belongs to root; a root login session installs for root.
#include <fcntl.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/privileges.h"

namespace {

// Reported by the child in place of the normal line, so the test can tell a case it could not set
// up from a wrong result.
constexpr char kCannotSetLoginUid[] = "cannot set the login uid";

// In a child process: sets SUDO_UID (when not empty) and the audit login
// uid (when not empty), clears the other hints, runs AdjustProcessStartup
// and reports "uid euid HOME xdg|- locked|regained".
std::string StartupReport(const std::string& sudo_uid, const std::string& login_uid) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  // The child takes the change of user and environment, since root once given up could not be
  // regained for the cases that follow.
  pid_t child = ::fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    ::close(fds[0]);
    std::string report;
    ::unsetenv("PKEXEC_UID");
    if (sudo_uid.empty()) ::unsetenv("SUDO_UID");
    else ::setenv("SUDO_UID", sudo_uid.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", "/root/.config", 1);
    // The kernel can refuse this write even to root; the case then cannot be staged, and
    // AdjustProcessStartup is not called.
    if (!login_uid.empty()) {
      int fd = ::open("/proc/self/loginuid", O_WRONLY | O_CLOEXEC);
      bool set = fd >= 0 && ::write(fd, login_uid.data(), login_uid.size()) ==
                                static_cast<ssize_t>(login_uid.size());
      if (fd >= 0) ::close(fd);
      if (!set) report = kCannotSetLoginUid;
    }
    if (report.empty()) {
      AdjustProcessStartup();
      const char* h = std::getenv("HOME");
      // setuid(0) fails only once the saved uid is given up too, so "locked" proves more than the
      // real and effective uids do.
      report = std::to_string(::getuid()) + " " + std::to_string(::geteuid()) + " " +
               (h ? h : "") + " " + (std::getenv("XDG_CONFIG_HOME") ? "xdg" : "-") + " " +
               (::setuid(0) == 0 ? "regained" : "locked");
    }
    ssize_t written = ::write(fds[1], report.data(), report.size());
    ::_exit(written > 0 ? 0 : 1);
  }
  ::close(fds[1]);
  char buffer[512] = {};
  // The parent's write end is closed by now, so a child that dies without writing gives end of
  // file and "no report" instead of a hang.
  ssize_t n = ::read(fds[0], buffer, sizeof buffer - 1);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "no report";
}

TEST(PrivilegesTest, RootStartBecomesTheUserItIsFor) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  const passwd* nobody = ::getpwnam("nobody");
  if (!nobody) GTEST_SKIP() << "no user 'nobody'";
  const std::string uid = std::to_string(nobody->pw_uid);
  // With uid 65534 and home /nonexistent this is "65534 65534 /nonexistent - locked": HOME is now
  // the user's, and XDG_CONFIG_HOME, which pointed into root's, is gone.
  const std::string dropped = uid + " " + uid + " " + nobody->pw_dir + " - locked";
  const std::string stayed = "0 0 " + std::string(std::getenv("HOME") ? std::getenv("HOME") : "") +
                             " xdg regained";
  // SUDO_UID decides before the login uid, even when it names root; the login uid counts only when
  // SUDO_UID is absent. 4294967295 is -1 as an unsigned 32-bit number, the kernel's mark for a
  // login uid never set.
  struct Case {
    const char* how;
    std::string sudoUid, loginUid, expected;
  } cases[] = {
      {"sudo", uid, "", dropped},
      {"sudo wins over the login session", uid, "0", dropped},
      {"sudo by root", "0", uid, stayed},
      {"su or doas from a user's session", "", uid, dropped},
      {"su or doas in a root login session", "", "0", stayed},
      {"no login session", "", "4294967295", stayed},
  };
  for (const Case& c : cases) {
    std::string report = StartupReport(c.sudoUid, c.loginUid);
    if (report == kCannotSetLoginUid) {
      std::printf("skipped (%s): %s\n", c.how, kCannotSetLoginUid);
      continue;
    }
    EXPECT_EQ(report, c.expected) << c.how;
  }
}

TEST(PrivilegesTest, OrdinaryStartChangesNothing) {
  if (::geteuid() == 0) GTEST_SKIP() << "a start as root is covered above";
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("SUDO_UID", "0", 1);
    // The hint names root, yet a process without root's rights must keep its uid.
    uid_t before = ::getuid();
    AdjustProcessStartup();
    ::_exit(::getuid() == before ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
