#include <cstdlib>

#include "tests/install/tool_process.h"

namespace {

// `text` in double quotes as the C runtime splits a command line: the
// backslashes before a quote (the closing one included) are doubled.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : text) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  return out + "\"";
}

}  // namespace

int RunToolProcess(const std::string& program, const std::vector<std::string>& arguments) {
  std::string path = program;
  // The build names it by its Linux path; Wine sees that folder as Z:.
  if (!path.empty() && path[0] == '/') {
    path = "Z:" + path;
    for (char& c : path) c = c == '/' ? '\\' : c;
  }
  std::string command = Quoted(path);
  for (const std::string& argument : arguments) command += " " + Quoted(argument);
  // cmd.exe drops the outer pair of quotes of a command that starts with one.
  return std::system(("\"" + command + "\"").c_str());
}
