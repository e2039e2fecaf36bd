/*
 * Runs the tool through the shell, each word in single quotes, and turns the wait status into an
 * exit code.
 */
#include <sys/wait.h>

#include <cstdlib>

#include "tests/install/tool_process.h"

int RunToolProcess(const std::string& program, const std::vector<std::string>& arguments) {
  std::string command = "'" + program + "'";
  for (const std::string& argument : arguments) command += " '" + argument + "'";
  const int status = std::system(command.c_str());
  return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
