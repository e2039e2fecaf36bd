/*
 * Decides whether the run ends at the command line: help comes first, refusals follow on standard
 * error, and an empty result lets the installer go on.
 */
#include "app/argument_answer.h"

#include "app/help_output.h"
#include "app/silent_install.h"
#include "app/standard_error.h"
#include "sys/os.h"
#include "sys/text.h"

std::optional<int> AnswerCommandLine(const CommandLine& command_line) {
  if (command_line.help) {
    // A silent run passes false, so no message box waits for a click.
    ShowHelp(CommandLineHelp(WideToUtf8(QueryOwnFileName()), kWindowsSwitchesAccepted),
             !command_line.silent);
    return kExitSucceeded;
  }
  const bool refuse_unknown = command_line.silent && !command_line.unknown.empty();
  // A lone /S on Linux leaves silent false yet is still refused with code 1, because
  // windowsSwitches is not empty.
  if (command_line.windowsSwitches.empty() && !refuse_unknown) return std::nullopt;
  for (const std::wstring& arg : command_line.windowsSwitches) {
    WriteStandardError(WindowsSwitchRefusal(arg) + "\n");
  }
  if (refuse_unknown) {
    for (const std::wstring& arg : command_line.unknown) {
      WriteStandardError("unknown argument: " + WideToUtf8(arg) + "\n");
    }
  }
  WriteStandardError(CommandLineUsage() + "\n");
  return kExitBadArguments;
}
