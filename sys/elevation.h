// Whose rights this process and the desktop shell hold, and the start of a
// process with the desktop shell's rights.
//
// Windows: an elevated process that acts in the plain user's folders can
// be steered by that user's unelevated programs (they may rename, replace
// or link anything there), so per-user work is done with the token of the
// desktop shell's process, the one the user's own programs run with: the
// product's start borrows it, and an elevated installer starts itself
// again with it. Linux: a start as root is dropped to the invoking user at
// entry (app/privileges.h); RunsElevated is false and there is no shell
// token to borrow.
//
// Thread: any. Failure: values (a reason text), nothing thrown.
#pragma once

#include <memory>
#include <string>

// True when this process has an administrator's full rights (Windows: an
// elevated token; false where the system cannot tell, as on XP).
bool RunsElevated();

// This process's id, as the system's tools show it.
unsigned long QueryProcessId();

// What the desktop shell's token is, as this process can read it.
enum class ShellToken {
  kNoShell,     // no shell window (no desktop, a service's session, Wine's own)
  kUnreadable,  // a shell, but its process or token cannot be opened
  kElevated,    // the shell itself runs with full rights (UAC off, the built-in Administrator)
  kUnelevated,  // the common case: the shell runs with the user's plain rights
};

struct DesktopShell {
  ShellToken token = ShellToken::kNoShell;
  bool sameUser = false;        // the shell's token names this process's user
  unsigned long processId = 0;  // the shell's process; 0 when there is no shell
  std::string failure;          // why it is kUnreadable
};
DesktopShell QueryDesktopShell();

// A process started by this one: its end can be waited for.
class StartedProcess {
 public:
  virtual ~StartedProcess() = default;
  virtual unsigned long id() const = 0;
  // Lets a process started suspended run; false when it cannot.
  virtual bool Resume() = 0;
  // Blocks until the process has ended (no time limit: only its end ends
  // the wait) and returns its exit code.
  virtual int Wait() = 0;
  // Ends a process that has not been let run (a failed Resume), waiting
  // a few seconds at most for its end.
  virtual void Terminate() = 0;
};

// What to start with the shell's token.
struct ShellStart {
  std::wstring application;  // the executable; empty: the first word of commandLine
  std::wstring commandLine;  // passed as it is
  std::wstring folder;       // the working folder; empty: this process's current folder
  // Suspended until Resume, with this process's own standard handles and
  // show state (an unattended caller reads the child's standard error);
  // otherwise shown normally with none.
  bool likeThisProcess = false;
};

// Starts `what` with the desktop shell's token and never with this
// process's. Windows: the shell window's process (GetShellWindow), its
// token duplicated as a primary token, CreateProcessWithTokenW (no
// environment block of ours: the system makes the shell user's own).
// Null, with the reason in `failure`, when there is no shell, a call
// fails or the system lacks the call; there is no fallback that would
// start it with this process's rights. Linux: always null.
std::unique_ptr<StartedProcess> StartWithShellToken(const ShellStart& what, std::string* failure);

// This very program started again with the shell's token: the same
// executable, the exact command line this process got, its current
// folder, standard handles and show state; suspended. A note that it is
// such a start goes along where the system hands this process's
// environment on (only where the start did not apply the shell's token,
// as under Wine); TakeStartedAgainNote reads it in the new process.
std::unique_ptr<StartedProcess> StartThisProgramAgain(std::string* failure);

// True when this process carries the note above; the note is taken out
// of the environment at once, so nothing this process starts inherits it.
// The note can only keep a process from starting itself again, never
// make it do anything else.
bool TakeStartedAgainNote();
