/*
 * Settles the user account before the arguments and folders are resolved.
 */
#include "app/command_line.h"
#include "app/installer_main.h"
#include "app/privileges.h"

int main(int argc, char** argv) {
  AdjustProcessStartup();
  return RunInstaller(ReadProcessCommandLine(argc, argv));
}
