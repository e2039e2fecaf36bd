// Started as root through sudo, the installer becomes the invoking user
// before anything else, so nothing it makes belongs to root.
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/privileges.h"

namespace {

TEST(PrivilegesTest, SudoStartDropsToTheInvokingUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  const passwd* nobody = ::getpwnam("nobody");
  if (!nobody) GTEST_SKIP() << "no user 'nobody'";
  const uid_t uid = nobody->pw_uid;
  const std::string home = nobody->pw_dir;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    ::setenv("SUDO_UID", std::to_string(uid).c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", "/root/.config", 1);
    AdjustProcessStartup();
    const char* h = std::getenv("HOME");
    std::string report = std::to_string(::getuid()) + " " + std::to_string(::geteuid()) + " " +
                         (h ? h : "") + " " + (std::getenv("XDG_CONFIG_HOME") ? "xdg" : "-") +
                         " " + (::setuid(0) == 0 ? "regained" : "locked");
    ssize_t written = ::write(fds[1], report.data(), report.size());
    ::_exit(written > 0 ? 0 : 1);
  }
  ::close(fds[1]);
  char buffer[512] = {};
  ssize_t n = ::read(fds[0], buffer, sizeof buffer - 1);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buffer), std::to_string(uid) + " " + std::to_string(uid) + " " + home +
                                     " - locked");
}

TEST(PrivilegesTest, OrdinaryStartChangesNothing) {
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::unsetenv("SUDO_UID");
    ::unsetenv("PKEXEC_UID");
    uid_t before = ::getuid();
    AdjustProcessStartup();
    ::_exit(::getuid() == before ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
