// The installer's command line. Without arguments the installer starts
// its window as ever. For unattended installs:
//   --silent (Windows also /S)       install without a window
//   --dir=<folder> (Windows also /D=<folder>)
//                                    the install folder itself (no product
//                                    folder appended); with the window, the
//                                    folder it proposes
// As with other installers, /D= is the last argument and takes the rest of
// the command line, spaces included, without quotes.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct CommandLine {
  bool silent = false;
  // Absolute, ending in a separator; empty when none was named.
  std::wstring installDir;
  // Arguments that were not understood (or named no folder), as given.
  std::vector<std::wstring> unknown;
};

// Parses the arguments after the program's own name. `windows_switches`
// also accepts /S and /D=. A relative folder is taken from the current
// folder.
CommandLine ParseCommandLine(const std::vector<std::wstring>& args, bool windows_switches);

// Splits a Windows command line at its last " /D=": the part before it and
// the folder after it (trailing blanks removed); no such switch: the whole
// line and an empty folder.
std::pair<std::wstring, std::wstring> SplitFolderSwitch(const std::wstring& command_line);

// The running process's command line (platform file): Linux from `argv`;
// Windows from the system's command line (`argv` unused).
CommandLine ReadProcessCommandLine(int argc, char** argv);

// The options in one line, for the message that rejects an argument.
std::string CommandLineUsage();
