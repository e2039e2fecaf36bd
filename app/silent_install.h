// The unattended install: the same job and funnel events as the window's
// install button, without a window, ending in an exit code.
//
// Thread: the initial thread, which it blocks for the whole installation
// (no UI loop runs). Failure: the reason goes to the standard error stream
// and the support log; the exit code tells the kind.
#pragma once

#include "app/command_line.h"
#include "net/stat_sender.h"
#include "sys/support_log.h"

// Exit codes of the installer (the interactive start always exits with 0).
enum InstallerExitCode : int {
  kExitSucceeded = 0,
  kExitBadArguments = 1,      // silent use with an argument not understood
  kExitNoPackage = 2,         // no usable package after every attempt
  kExitNotInstalled = 3,      // the package could not be installed
  kExitAlreadyRunning = 4,    // silent use while another installer runs
  kExitDiskFull = 5,          // too little room in the install folder's volume
};

// Sends "inst", chooses the folder (the command line's, else the earlier
// installation's, else the default), sends "install" and runs the install
// job, which makes the folder when it commits; the job sends "succeed" or
// "error".
// Events go through `stats`.
int RunSilentInstall(const CommandLine& command_line, StatSender& stats, const SupportLogRef& log);
