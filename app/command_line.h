// The installer's command line. Without arguments the installer starts
// its window as ever. For unattended installs:
//   --silent (Windows also /S, /VERYSILENT)
//                                    install without a window
//   --silent-with-progress (Windows also /SILENT)
//                                    install at once with the window's
//                                    progress page and no question; the
//                                    window ends by itself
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
//   --launch (Windows also /LAUNCH)  an unattended install starts the
//                                    product at its end (the window's
//                                    install always does)
//   --no-statistics (Windows also /NOSTATS)
//                                    no funnel event leaves the machine
//   --help (Windows also /?)         the usage, and nothing else
// On Windows the switches are taken in any case, and /SUPPRESSMSGBOXES,
// /SP- and /NORESTART, which scripts written for other installers add, are
// accepted and change nothing (an unattended run asks nothing and never
// restarts the machine). As with other installers, /D= is the last
// argument and takes the rest of the command line, spaces included; quotes
// around its folder are taken off. Elsewhere than on Windows its switches
// are refused rather than ignored, so that a script written for Windows
// does not take a run that did nothing for a success. An argument not
// understood is refused in every mode, the window's too.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct CommandLine {
  // No window at all; wins over withProgress.
  bool silent = false;
  // Unattended with the window: the progress page at once, no question,
  // the window gone by itself at the end.
  bool withProgress = false;
  bool help = false;
  // Absolute, ending in a separator; empty when none was named.
  std::wstring installDir;
  // Absolute; empty when none was named.
  std::wstring logFile;
  // The package to install instead of downloading one; absolute, empty when
  // none was named.
  std::wstring packageFile;
  bool allowDowngrade = false;
  // An unattended install starts the product at its end.
  bool launch = false;
  // No funnel event is sent in this run.
  bool noStatistics = false;
  // /SUPPRESSMSGBOXES: not even the usage comes in a message box.
  bool suppressMessageBoxes = false;
  // Arguments that were not understood, named no folder or file, or (a /D=
  // that holds further switches) were not given last, as given.
  std::vector<std::wstring> unknown;
  // Windows switches ("/S", "/D=...", "/?": a '/' and a name without
  // another '/') where they are not accepted, as given.
  std::vector<std::wstring> windowsSwitches;

  // Without a person to answer: --silent or --silent-with-progress.
  bool Unattended() const { return silent || withProgress; }
};

// Parses the arguments after the program's own name. `windows_switches`
// also accepts the Windows forms (/S, /D=, ..., in any case); without it
// they are collected as windowsSwitches. A relative folder or file is taken
// from the current folder.
CommandLine ParseCommandLine(const std::vector<std::wstring>& args, bool windows_switches);

// Splits a Windows command line at its last /D= (in any case) that starts
// an argument, quoted or not: the part before it and the folder after it
// (trailing blanks removed; the quote that closes a quoted "/D=..." too);
// no such switch: the whole line and an empty folder.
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
// The message that refuses an argument of `unknown`, saying what is wrong
// with it when that can be told (no value, /D= not last).
std::string UnknownArgumentRefusal(const std::wstring& argument, bool windows_switches);
