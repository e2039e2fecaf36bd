// What the installer does with its command line before anything else
// runs (no instance guard, no log, no network): --help shows the usage,
// and arguments it cannot act on are refused, so that a script never
// takes a run that did nothing for a success, and an unattended
// deployment never meets a window that waits for someone.
//
// Thread: the initial thread, at the start. Failure: the reasons go to
// the standard error stream.
#pragma once

#include <optional>

#include "app/command_line.h"

// The exit code when the run ends here: 0 after the usage was shown
// (which wins over everything else); 1 for a Windows switch where they are
// not understood, or any argument not understood, in every mode (the
// window's too: no window opens then). Nothing when the installer goes on.
std::optional<int> AnswerCommandLine(const CommandLine& command_line);
