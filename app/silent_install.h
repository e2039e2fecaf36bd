// The unattended install: the same job and funnel events as the window's
// install button, without a window, ending in an exit code.
//
// Thread: the initial thread, which it blocks for the whole installation
// (no UI loop runs). Failure: the reason goes to the standard error stream
// and the support log; the exit code tells the kind.
#pragma once

#include <memory>
#include <string>

#include "app/command_line.h"
#include "install/install_job.h"
#include "stats/stat_sender.h"
#include "sys/cancel_flag.h"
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
  kExitCancelled = 6,         // the window ended, or a stop signal came, before the installation finished
  kExitNewerInstalled = 7,    // a newer version is installed (no --allow-downgrade)
  kExitPackageRejected = 8,   // the package, its manifest or signature arrived and did not verify
};

// Chooses the folder (the command line's, else the earlier installation's,
// else the default) and refuses one that cannot be an install folder
// (folder_safety.h) with kExitBadArguments before any event; then sends
// "inst", sends "install" and runs the install job, which makes the folder
// when it commits; the job sends "succeed" or "error".
// Events go through `stats`. `cancel` (may be null) stops the job as a
// confirmed quit does (a stop signal): kExitCancelled unless the commit
// had begun. The product is started at the end only with --launch.
int RunSilentInstall(const CommandLine& command_line, StatSender& stats, const SupportLogRef& log,
                     std::shared_ptr<const CancelFlag> cancel = nullptr);

// The end of an unattended run, with the window or without: the reason
// for anything but an installation on the standard error stream, and the
// exit code for `outcome` (and `failure`, the job's report of it).
int ReportUnattendedOutcome(InstallOutcome outcome, const InstallFailure& failure,
                            const InstallContext& context, const CommandLine& command_line);

// Refuses a folder named on the command line that cannot be an install
// folder (folder_safety.h): the reason to the log and the standard error
// stream, and true. The unattended runs' check, with a window or without.
bool RefuseNamedFolder(const std::wstring& installDir, const SupportLogRef& log);
