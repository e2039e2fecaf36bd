/*
 * Passes argv, without the program's name, to the shared parser as wide strings.
 */
#include "app/command_line.h"
#include "sys/text.h"

const bool kWindowsSwitchesAccepted = false;

CommandLine ReadProcessCommandLine(int argc, char** argv) {
  std::vector<std::wstring> args;
  for (int i = 1; i < argc; ++i) args.push_back(Utf8ToWide(argv[i]));
  return ParseCommandLine(args, kWindowsSwitchesAccepted);
}
