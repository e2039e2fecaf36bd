// A second installer started while one runs exits 0 at once, showing
// nothing.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/instance_guard.h"
#include "product/profile.h"
#include "tests/test_environment.h"

namespace {

// Runs the installer; returns its exit status and what it printed.
int RunInstaller(std::string* output) {
  const char* exe = std::getenv("INSTALLER_EXE");
  if (!exe) return -1;
  FILE* pipe = ::popen((std::string("'") + exe + "' 2>&1").c_str(), "r");
  if (!pipe) return -1;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) *output += buffer;
  int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SecondStartTest, ExitsAtOnceWhileAnotherCopyRuns) {
  ASSERT_NE(std::getenv("INSTALLER_EXE"), nullptr);
  // No display: a running installer says so; a second one says nothing.
  ScopedEnv display("DISPLAY", "");
  ScopedEnv wayland("WAYLAND_DISPLAY", "");
  std::string output;
  {
    SingleInstanceGuard running(kInstanceMutexName);
    ASSERT_FALSE(running.AlreadyRunning());
    EXPECT_EQ(RunInstaller(&output), 0);
    EXPECT_EQ(output, "");
  }
  // With nobody holding the guard the installer runs, finds no display
  // and says so; having done nothing, it does not report a success.
  EXPECT_EQ(RunInstaller(&output), 1);
  EXPECT_NE(output.find("no display: use --silent"), std::string::npos) << output;
}

}  // namespace
