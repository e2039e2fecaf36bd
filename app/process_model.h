// Which process does the install: an installer started elevated (its
// manifest asks for administrator rights) starts itself again with the
// desktop shell's token and only waits for that process, so that nothing
// per-user (the window, the download, the cache, staging and commit, the
// records, the registry values, the shortcuts, the launch) is done with
// rights the user's own programs could steer. See docs/process_model.md.
//
// Thread: the initial thread, before any other exists. Failure: every
// reason goes to the support log; none stops the installer.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "sys/elevation.h"
#include "sys/support_log.h"

// What the choice is made from.
struct ProcessFacts {
  unsigned long processId = 0;
  bool elevated = false;
  // This process is itself the start of an elevated one with the shell's
  // token, and still elevated: the system did not apply the token.
  bool startedAgain = false;
  DesktopShell shell;
};

struct ProcessPlan {
  bool startAgain = false;  // start again with the shell's token and wait
  bool hardened = false;    // go on here elevated, in the hardened form
  std::string reason;       // the support log's line
};

ProcessPlan PlanProcess(const ProcessFacts& facts);

// The system's side of the hand-over; the tests replace it.
struct HandOverServices {
  std::function<ProcessFacts()> facts;
  // StartThisProgramAgain: suspended until Resume.
  std::function<std::unique_ptr<StartedProcess>(std::string* failure)> startAgain;
  static HandOverServices Real();
};

// The single-instance guard, as the hand-over lets go of it and, when
// the new process could not be let run, takes it again (false: another
// installer took it meanwhile).
struct GuardHandle {
  std::function<void()> release;
  std::function<bool()> takeAgain;
};

struct HandOverResult {
  enum Kind {
    kGoOnHere,      // this process does the install, holding the guard
    kHandedOver,    // the new process ran to its end with `exitCode`
    kGuardTaken,    // nothing started and the guard is another's now
  } kind = kGoOnHere;
  int exitCode = 0;
};

// Plans. To start again: starts the process (suspended), lets go of the
// single-instance guard (the new process takes it itself; a process
// started suspended cannot take it before this one has let go), lets it
// run and waits for its end, without a time limit: only that end ends the
// wait; its exit code is this process's, unchanged. Otherwise this process
// goes on with the install: not elevated; or elevated, hardened, when
// there is no shell token to take or the new process could not be started
// or let run. This process sends no funnel event and shows nothing either
// way.
HandOverResult HandOverToDesktopUser(const HandOverServices& services, const GuardHandle& guard,
                                     const SupportLogRef& log);
