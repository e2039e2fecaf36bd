/*
 * Starts programs with posix_spawn and makes symbolic links for the end-to-end tests on Linux,
 * turning the wide paths into UTF-8 at the system calls.
 */
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "sys/text.h"
#include "tests/install/process_helpers.h"

// POSIX leaves it to the program to declare environ.
extern char** environ;

bool DesktopShellPresent() { return true; }

bool RunProgram(const std::wstring& program, const std::wstring& folder, bool wait,
                const std::wstring& argument) {
  std::string path = WideToUtf8(program), dir = WideToUtf8(folder), arg = WideToUtf8(argument);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // The folder is changed in the child only, so the test's own working folder stays as it is.
  posix_spawn_file_actions_addchdir_np(&files, dir.c_str());
  // With no argument the second entry is null and ends the list early.
  char* argv[] = {&path[0], arg.empty() ? nullptr : &arg[0], nullptr};
  pid_t pid;
  // posix_spawn returns the error number itself and 0 on success.
  int rc = posix_spawn(&pid, path.c_str(), &files, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&files);
  if (rc != 0) return false;
  if (!wait) return true;
  int status = 0;
  // The exit code has meaning only after a normal exit, so a program ended by a signal counts as
  // failed.
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool UninstallerDeclinesUnasked() {
  // The tests' standard input is no terminal; without a display the
  // uninstaller cannot ask and declines. With one, it would show a dialog.
  return std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr;
}

bool MakeFolderLink(const std::wstring& link, const std::wstring& target) {
  return ::symlink(WideToUtf8(target).c_str(), WideToUtf8(link).c_str()) == 0;
}
