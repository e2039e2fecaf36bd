// Process starts on Linux: posix_spawn, never through a shell.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "install/registration/post_install.h"
#include "sys/text.h"

extern char** environ;

namespace {

// Blank-separated arguments; double quotes group blanks into one argument
// and are removed.
std::vector<std::string> SplitParameters(const std::string& parameters) {
  std::vector<std::string> args;
  std::string current;
  bool quoted = false, have = false;
  for (char c : parameters) {
    if (c == '"') {
      quoted = !quoted;
      have = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (have) args.push_back(current);
      current.clear();
      have = false;
    } else {
      current.push_back(c);
      have = true;
    }
  }
  if (have) args.push_back(current);
  return args;
}

// Starts `args[0]` detached: its own session, standard streams on
// /dev/null, in
// `folder` when given. A thread reaps it so no zombie stays behind while
// the installer runs; nobody waits for it otherwise.
bool SpawnDetached(const std::vector<std::string>& args, const std::string& folder) {
  posix_spawn_file_actions_t files;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&files);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&files, folder.c_str());
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0], &files, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) return false;
  std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  return true;
}

}  // namespace

void ShellOpen(const std::wstring& file, const std::wstring& parameters, bool) {
  std::vector<std::string> args{WideToUtf8(file)};
  for (std::string& arg : SplitParameters(WideToUtf8(parameters))) args.push_back(arg);
  SpawnDetached(args, std::string());
}

void RegisterServerSilently(const std::wstring&) {
  // There is no COM server registration on Linux.
}

bool LaunchAsDesktopUser(const std::wstring& program, const std::wstring& folder) {
  std::string dir = WideToUtf8(folder);
  return SpawnDetached({WideToUtf8(program)}, dir);
}
