/*
 * Sets the DLL search rules first, then runs the installer; the parser fetches the command line
 * itself.
 */
#include <windows.h>

#include "app/command_line.h"
#include "app/installer_main.h"
#include "app/privileges.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  AdjustProcessStartup();
  return RunInstaller(ReadProcessCommandLine(0, nullptr));
}
