// The standard error stream of the process, for the unattended mode's
// reasons, and the standard output, for the usage. On Windows a GUI
// program has them only when its starter gave it them (a redirection, or a
// console it inherits); otherwise the text goes nowhere. Any thread.
#pragma once

#include <string>

// Writes `utf8` as it is (a console on Windows gets it as wide text).
void WriteStandardError(const std::string& utf8);
void WriteStandardOutput(const std::string& utf8);
