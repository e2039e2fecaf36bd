// The standard error stream of the process, for the unattended mode's
// reasons. On Windows a GUI program has one only when its starter gave it
// one (a redirection, or a console it inherits); otherwise the text goes
// nowhere. Any thread.
#pragma once

#include <string>

// Writes `utf8` as it is (a console on Windows gets it as wide text).
void WriteStandardError(const std::string& utf8);
