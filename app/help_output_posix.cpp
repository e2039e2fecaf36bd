/*
 * Prints the help to standard output, whether or not a window was wanted.
 */
#include "app/help_output.h"
#include "app/standard_error.h"

void ShowHelp(const std::string& utf8, bool) { WriteStandardOutput(utf8); }
