// The installer's command line. Without arguments the installer starts
// its window as ever. For unattended installs:
//   --silent (Windows also /S)       install without a window
//   --dir=<folder> (Windows also /D=<folder>)
//                                    the install folder itself (no product
//                                    folder appended); with the window, the
//                                    folder it proposes
//   --log=<file> (Windows also /LOG=<file>)
//                                    the support log goes there too
//   --package=<file> (Windows also /PACKAGE=<file>)
//                                    install that package instead of
//                                    downloading one (with a key, the
//                                    manifest and its signature beside it)
//   --allow-downgrade                install even when the installed
//                                    version is newer
//   --help (Windows also /?)         the usage, and nothing else
// As with other installers, /D= is the last argument and takes the rest of
// the command line, spaces included, without quotes. Elsewhere than on
// Windows its switches are refused rather than ignored, so that a script
// written for Windows does not take a run that did nothing for a success.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct CommandLine {
  bool silent = false;
  bool help = false;
  // Absolute, ending in a separator; empty when none was named.
  std::wstring installDir;
  // Absolute; empty when none was named.
  std::wstring logFile;
  // The package to install instead of downloading one; absolute, empty when
  // none was named.
  std::wstring packageFile;
  bool allowDowngrade = false;
  // Arguments that were not understood (or named no folder or file), as
  // given.
  std::vector<std::wstring> unknown;
  // Windows switches ("/S", "/D=...", "/?": a '/' and a name without
  // another '/') where they are not accepted, as given.
  std::vector<std::wstring> windowsSwitches;
};

// Parses the arguments after the program's own name. `windows_switches`
// also accepts /S, /D=, /LOG=, /PACKAGE= and /?; without it they are collected as
// windowsSwitches. A relative folder or file is taken from the current
// folder.
CommandLine ParseCommandLine(const std::vector<std::wstring>& args, bool windows_switches);

// Splits a Windows command line at its last " /D=": the part before it and
// the folder after it (trailing blanks removed); no such switch: the whole
// line and an empty folder.
std::pair<std::wstring, std::wstring> SplitFolderSwitch(const std::wstring& command_line);

// Whether this platform takes the Windows switches (platform file): on
// Windows only.
extern const bool kWindowsSwitchesAccepted;

// The running process's command line (platform file): Linux from `argv`;
// Windows from the system's command line (`argv` unused).
CommandLine ReadProcessCommandLine(int argc, char** argv);

// The options in one line, for the message that rejects an argument.
std::string CommandLineUsage();
// What --help shows: how to call `program`, the options (with the Windows
// forms when `windows_switches`) and the exit codes.
std::string CommandLineHelp(const std::string& program, bool windows_switches);
// The message that refuses a Windows switch, with the option to use.
std::string WindowsSwitchRefusal(const std::wstring& argument);
