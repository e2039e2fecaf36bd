#include "sys/elevation.h"

#include <unistd.h>

// A start as root has already become the invoking user (app/privileges.h):
// nothing runs elevated and there is no shell token to borrow.
bool RunsElevated() { return false; }

unsigned long QueryProcessId() { return static_cast<unsigned long>(::getpid()); }

DesktopShell QueryDesktopShell() { return DesktopShell(); }

std::unique_ptr<StartedProcess> StartWithShellToken(const ShellStart&, std::string* failure) {
  if (failure) *failure = "no shell token on this system";
  return nullptr;
}

std::unique_ptr<StartedProcess> StartThisProgramAgain(std::string* failure) {
  return StartWithShellToken(ShellStart(), failure);
}

bool TakeStartedAgainNote() { return false; }
