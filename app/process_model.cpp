#include "app/process_model.h"

#include "sys/text.h"

namespace {

constexpr char kHardened[] = ": going on elevated, hardened";

}  // namespace

ProcessPlan PlanProcess(const ProcessFacts& facts) {
  const std::string who = FormatText("elevation: process %lu", facts.processId);
  ProcessPlan plan;
  if (!facts.elevated) {
    plan.reason = who + " is not elevated: the install runs here";
    return plan;
  }
  plan.hardened = true;
  // A start of ours that came out elevated again must not start again:
  // it would only repeat itself.
  if (facts.startedAgain) {
    plan.reason = who + " was started again with the desktop shell's token, and the system " +
                  "kept it elevated" + kHardened;
    return plan;
  }
  switch (facts.shell.token) {
    case ShellToken::kNoShell:
      plan.reason = who + " is elevated and there is no desktop shell to take the user's rights " +
                    "from" + kHardened;
      break;
    case ShellToken::kUnreadable:
      plan.reason = who + " is elevated and the desktop shell's token cannot be read (" +
                    facts.shell.failure + ")" + kHardened;
      break;
    case ShellToken::kElevated:
      plan.reason = who + " is elevated and so is the desktop shell" + kHardened;
      break;
    case ShellToken::kUnelevated:
      // Another user: an administrator's password typed at a plain user's
      // desktop. The product is that user's, as the shell's token says.
      plan.startAgain = true;
      plan.hardened = false;
      plan.reason = who + FormatText(" is elevated; the desktop shell (process %lu) runs "
                                     "unelevated as %s: starting again with the shell's token",
                                     facts.shell.processId,
                                     facts.shell.sameUser ? "the same user" : "another user");
      break;
  }
  return plan;
}

HandOverServices HandOverServices::Real() {
  HandOverServices services;
  services.facts = [] {
    ProcessFacts facts;
    facts.processId = QueryProcessId();
    facts.elevated = RunsElevated();
    // Taken in every run, so that nothing this process starts inherits it.
    facts.startedAgain = TakeStartedAgainNote();
    if (facts.elevated && !facts.startedAgain) facts.shell = QueryDesktopShell();
    return facts;
  };
  services.startAgain = [](std::string* failure) { return StartThisProgramAgain(failure); };
  return services;
}

HandOverResult HandOverToDesktopUser(const HandOverServices& services, const GuardHandle& guard,
                                     const SupportLogRef& log) {
  const ProcessPlan plan = PlanProcess(services.facts());
  LogLine(log, plan.reason);
  HandOverResult result;
  if (!plan.startAgain) return result;
  std::string failure;
  std::unique_ptr<StartedProcess> child = services.startAgain(&failure);
  if (!child) {
    LogLine(log, "elevation: the start with the shell's token failed (" + failure + ")" + kHardened);
    return result;
  }
  const unsigned long id = child->id();
  guard.release();
  if (!child->Resume()) {
    child->Terminate();
    if (!guard.takeAgain()) {
      LogLine(log, FormatText("elevation: process %lu could not be let run, and another installer "
                              "started meanwhile",
                              id));
      result.kind = HandOverResult::kGuardTaken;
      return result;
    }
    LogLine(log, FormatText("elevation: process %lu could not be let run%s", id, kHardened));
    return result;
  }
  LogLine(log, FormatText("elevation: started again as process %lu with the shell's token; "
                          "this process only waits for its end",
                          id));
  result.kind = HandOverResult::kHandedOver;
  result.exitCode = child->Wait();
  LogLine(log, FormatText("elevation: process %lu ended with exit code %d", id, result.exitCode));
  return result;
}
