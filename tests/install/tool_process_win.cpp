#include <cstdlib>

#include "tests/install/tool_process.h"

int RunToolProcess(const std::string& program, const std::vector<std::string>& arguments) {
  std::string path = program;
  // The build names it by its Linux path; Wine sees that folder as Z:.
  if (!path.empty() && path[0] == '/') {
    path = "Z:" + path;
    for (char& c : path) c = c == '/' ? '\\' : c;
  }
  std::string command = "\"" + path + "\"";
  for (const std::string& argument : arguments) command += " \"" + argument + "\"";
  // cmd.exe drops the outer pair of quotes of a command that starts with one.
  return std::system(("\"" + command + "\"").c_str());
}
