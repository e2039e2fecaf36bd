#include "app/argument_answer.h"

#include "app/help_output.h"
#include "app/silent_install.h"
#include "app/standard_error.h"
#include "sys/os.h"
#include "sys/text.h"

std::optional<int> AnswerCommandLine(const CommandLine& command_line) {
  if (command_line.help) {
    ShowHelp(CommandLineHelp(WideToUtf8(QueryOwnFileName()), kWindowsSwitchesAccepted),
             !command_line.Unattended() && !command_line.suppressMessageBoxes);
    return kExitSucceeded;
  }
  if (command_line.windowsSwitches.empty() && command_line.unknown.empty()) return std::nullopt;
  // Never a message box: a deployment that mistyped a switch must end, not
  // wait for a click nobody gives.
  for (const std::wstring& arg : command_line.windowsSwitches) {
    WriteStandardError(WindowsSwitchRefusal(arg) + "\n");
  }
  for (const std::wstring& arg : command_line.unknown) {
    WriteStandardError(UnknownArgumentRefusal(arg, kWindowsSwitchesAccepted) + "\n");
  }
  WriteStandardError(CommandLineUsage() + "\n");
  return kExitBadArguments;
}
