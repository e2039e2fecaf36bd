// The whole process from entry to exit, shared by both platforms' entry
// points: the single-instance guard, the support log, the hand-over of an
// elevated start to a start with the desktop shell's token
// (app/process_model.h), libcurl's global state, then either the UI thread
// on the initial thread or, in silent use, the unattended install. Returns the process's exit code (see
// silent_install.h).
#pragma once

#include "app/command_line.h"

int RunInstaller(const CommandLine& command_line);
