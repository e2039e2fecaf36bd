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

// Exit codes of the installer. With the window: 0 once the product was
// installed, kExitCancelled when the window ended before that, 1 without a
// display. 5 (the disk is full) comes with the silent failures.
enum InstallerExitCode : int {
  kExitSucceeded = 0,
  kExitBadArguments = 1,      // an argument refused (see argument_answer.h), a refused folder, or no display
  kExitNoPackage = 2,         // no usable package after every attempt
  kExitNotInstalled = 3,      // the package could not be installed
  kExitAlreadyRunning = 4,    // silent use while another installer runs
  kExitDiskFull = 5,          // too little room in the install folder's volume
  kExitCancelled = 6,         // the window ended before the installation finished
  kExitNewerInstalled = 7,    // a newer version is installed (no --allow-downgrade)
  kExitPackageRejected = 8,   // the package, its manifest or signature arrived and did not verify
};

// Chooses the folder (the command line's, else the earlier installation's,
// else the default) and refuses one that cannot be an install folder
// (folder_safety.h) with kExitBadArguments before any event; then sends
// "inst", sends "install" and runs the install job, which makes the folder
// when it commits; the job sends "succeed" or "error".
// Events go through `stats`.
int RunSilentInstall(const CommandLine& command_line, StatSender& stats, const SupportLogRef& log);
