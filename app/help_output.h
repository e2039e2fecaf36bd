// Shows the usage text that --help asks for. With the window on Windows,
// where a GUI program usually has no console to print to: a message box;
// otherwise the standard output.
//
// Thread: the initial thread, before anything else runs; a message box
// blocks it until the user closes it.
#pragma once

#include <string>

void ShowHelp(const std::string& utf8, bool window);
