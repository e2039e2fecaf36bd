// The installer's own process on the command lines a script gives it,
// without a display: what it prints, what it exits with, where it logs.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "sys/files.h"
#include "sys/text.h"
#include "tests/test_environment.h"

namespace {

struct Outcome {
  int code = -1;
  std::string out, err;
};

// Runs the installer with `args` (already quoted for the shell).
Outcome RunInstaller(const std::string& args, const std::string& folder) {
  Outcome run;
  const char* exe = std::getenv("INSTALLER_EXE");
  if (!exe) return run;
  const std::string err_file = folder + "err.txt";
  const std::string command = "'" + std::string(exe) + "' " + args + " 2>'" + err_file + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) run.out += buffer;
  const int status = ::pclose(pipe);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = ReadFileBytes(Utf8ToWide(err_file)).value_or("");
  return run;
}

TEST(InstallerRunTest, ScriptsAreToldWhatHappened) {
  ASSERT_NE(std::getenv("INSTALLER_EXE"), nullptr);
  ScopedEnv display("DISPLAY", "");
  ScopedEnv wayland("WAYLAND_DISPLAY", "");
  ScopedTempDir temp;
  const std::string folder = WideToUtf8(temp.path());
  const struct {
    std::string args;
    int code;
    const char* out;  // in the standard output
    const char* err;  // in the standard error
  } cases[] = {
      // The usage, whatever else is there, and nothing else done.
      {"--help", 0, "Usage: ", ""},
      {"--silent /S --help", 0, "--log=<file>", ""},
      // Windows switches are refused, each with the option to use.
      {"/S", 1, "", "/S (use --silent)"},
      {"'/D=/opt/x' --silent", 1, "", "/D=/opt/x (use --dir=<folder>)"},
      {"'/?'", 1, "", "(use --help)"},
      // No display and no --silent: nothing can be done.
      {"", 1, "", "no display: use --silent"},
      // Unknown or malformed arguments are refused in every mode, before
      // any display is asked for, with the usage.
      {"--colour=blue", 1, "", "unknown argument: --colour=blue\noptions: --silent"},
      {"--silent-with-progress --dir=", 1, "", "an argument without its value: --dir="},
      {"/VERYSILENT", 1, "", "/VERYSILENT (use --silent)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome run = RunInstaller(c.args, folder);
    EXPECT_EQ(run.code, c.code) << run.err;
    EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    if (c.code == 1) {
      EXPECT_EQ(run.out, "");
    }
  }
}

TEST(InstallerRunTest, TheLogGoesWhereItIsAskedToo) {
  ASSERT_NE(std::getenv("INSTALLER_EXE"), nullptr);
  ScopedEnv display("DISPLAY", "");
  ScopedEnv wayland("WAYLAND_DISPLAY", "");
  ScopedTempDir temp;
  const std::string folder = WideToUtf8(temp.path());
  const Outcome run = RunInstaller("'--log=" + folder + "named.log'", folder);
  EXPECT_EQ(run.code, 1);
  const std::string named = ReadFileBytes(temp.path() + L"named.log").value_or("");
  EXPECT_NE(named.find("start: installer"), std::string::npos) << named;
  EXPECT_NE(named.find("end: exit code 1"), std::string::npos) << named;
  // A log that cannot be written is said, and the run goes on.
  const Outcome nowhere = RunInstaller("'--log=" + folder + "missing/x.log'", folder);
  EXPECT_EQ(nowhere.code, 1);
  EXPECT_NE(nowhere.err.find("the log file cannot be written"), std::string::npos) << nowhere.err;
  EXPECT_NE(nowhere.err.find("no display"), std::string::npos) << nowhere.err;
}

}  // namespace
