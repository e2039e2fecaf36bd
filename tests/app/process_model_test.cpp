// Which process does the install, over a fake of the system's tokens and
// starts: the choice for every combination that matters, and the
// hand-over's order (start suspended, let go of the guard, let run, wait).
#include "app/process_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sys/files.h"
#include "tests/test_environment.h"

namespace {

ProcessFacts Facts(bool elevated, ShellToken token, bool sameUser = true, bool startedAgain = false) {
  ProcessFacts facts;
  facts.processId = 40;
  facts.elevated = elevated;
  facts.startedAgain = startedAgain;
  facts.shell.token = token;
  facts.shell.sameUser = sameUser;
  facts.shell.processId = token == ShellToken::kNoShell ? 0 : 7;
  facts.shell.failure = token == ShellToken::kUnreadable ? "opening the shell's token failed" : "";
  return facts;
}

TEST(ProcessPlanTest, OnlyAnElevatedProcessWithAnUnelevatedShellStartsAgain) {
  struct Case {
    const char* what;
    ProcessFacts facts;
    bool startAgain, hardened;
    const char* said;
  } cases[] = {
      {"not elevated", Facts(false, ShellToken::kUnelevated), false, false, "is not elevated"},
      {"not elevated, the shell is", Facts(false, ShellToken::kElevated), false, false,
       "is not elevated"},
      {"the common case", Facts(true, ShellToken::kUnelevated), true, false, "as the same user"},
      // An administrator's password typed at a plain user's desktop: the
      // product is the desktop user's.
      {"another user's shell", Facts(true, ShellToken::kUnelevated, false), true, false,
       "as another user"},
      {"no shell", Facts(true, ShellToken::kNoShell), false, true, "no desktop shell"},
      {"an unreadable shell", Facts(true, ShellToken::kUnreadable), false, true,
       "cannot be read (opening the shell's token failed)"},
      {"an elevated shell", Facts(true, ShellToken::kElevated), false, true, "so is the desktop shell"},
      // The system started it with this process's token instead (Wine):
      // starting again would only repeat itself.
      {"started again, still elevated", Facts(true, ShellToken::kUnelevated, true, true), false,
       true, "kept it elevated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProcessPlan plan = PlanProcess(c.facts);
    EXPECT_EQ(plan.startAgain, c.startAgain);
    EXPECT_EQ(plan.hardened, c.hardened);
    EXPECT_EQ(plan.reason.rfind("elevation: process 40 ", 0), 0u) << plan.reason;
    EXPECT_NE(plan.reason.find(c.said), std::string::npos) << plan.reason;
    if (c.hardened) EXPECT_NE(plan.reason.find("going on elevated, hardened"), std::string::npos);
  }
}

// Every call the hand-over makes, in order.
struct Trace {
  std::vector<std::string> calls;
  bool resumes = true;
  bool guardFree = true;  // whether the guard can be taken again
  int exitCode = 0;
};

class FakeProcess : public StartedProcess {
 public:
  explicit FakeProcess(Trace& trace) : trace_(trace) {}
  unsigned long id() const override { return 41; }
  bool Resume() override {
    trace_.calls.push_back("resume");
    return trace_.resumes;
  }
  int Wait() override {
    trace_.calls.push_back("wait");
    return trace_.exitCode;
  }
  void Terminate() override { trace_.calls.push_back("terminate"); }

 private:
  Trace& trace_;
};

HandOverResult HandOver(Trace& trace, const ProcessFacts& facts, bool starts) {
  HandOverServices services;
  services.facts = [facts] { return facts; };
  services.startAgain = [&trace, starts](std::string* failure) -> std::unique_ptr<StartedProcess> {
    trace.calls.push_back("start");
    if (!starts) {
      *failure = "CreateProcessWithTokenW failed (error 1314)";
      return nullptr;
    }
    return std::make_unique<FakeProcess>(trace);
  };
  GuardHandle guard{[&trace] { trace.calls.push_back("release"); },
                    [&trace] {
                      trace.calls.push_back("take again");
                      return trace.guardFree;
                    }};
  return HandOverToDesktopUser(services, guard, nullptr);
}

TEST(HandOverTest, TheGuardIsLetGoOnlyOnceTheNewProcessExistsAndBeforeItRuns) {
  // The exit code comes back unchanged, whatever it is (silent mode's).
  for (int code : {0, 2, 5, -1073741510}) {
    Trace trace;
    trace.exitCode = code;
    const HandOverResult result = HandOver(trace, Facts(true, ShellToken::kUnelevated), true);
    EXPECT_EQ(result.kind, HandOverResult::kHandedOver);
    EXPECT_EQ(result.exitCode, code);
    EXPECT_EQ(trace.calls, (std::vector<std::string>{"start", "release", "resume", "wait"}));
  }
}

TEST(HandOverTest, WhatCannotBeStartedOrLetRunLeavesTheInstallHere) {
  struct Case {
    const char* what;
    ProcessFacts facts;
    bool starts, resumes, guardFree;
    HandOverResult::Kind kind;
    std::vector<std::string> calls;
  } cases[] = {
      {"nothing to hand over", Facts(true, ShellToken::kNoShell), true, true, true,
       HandOverResult::kGoOnHere, {}},
      {"not elevated", Facts(false, ShellToken::kUnelevated), true, true, true,
       HandOverResult::kGoOnHere, {}},
      // Never a wait for a process that does not exist; the guard kept.
      {"the start fails", Facts(true, ShellToken::kUnelevated), false, true, true,
       HandOverResult::kGoOnHere, {"start"}},
      {"it cannot be let run", Facts(true, ShellToken::kUnelevated), true, false, true,
       HandOverResult::kGoOnHere, {"start", "release", "resume", "terminate", "take again"}},
      {"and another installer took the guard meanwhile", Facts(true, ShellToken::kUnelevated), true,
       false, false, HandOverResult::kGuardTaken,
       {"start", "release", "resume", "terminate", "take again"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Trace trace;
    trace.resumes = c.resumes;
    trace.guardFree = c.guardFree;
    EXPECT_EQ(HandOver(trace, c.facts, c.starts).kind, c.kind);
    EXPECT_EQ(trace.calls, c.calls);
  }
}

// Why the install stays here reaches the support log, as the system said it.
TEST(HandOverTest, TheLogSaysWhyTheInstallStaysHere) {
  ScopedTempDir temp;
  const std::wstring path = temp.path() + L"run.log";
  {
    Trace trace;
    HandOverServices services;
    services.facts = [] { return Facts(true, ShellToken::kUnelevated); };
    services.startAgain = [](std::string* failure) -> std::unique_ptr<StartedProcess> {
      *failure = "CreateProcessWithTokenW failed (error 1314)";
      return nullptr;
    };
    HandOverToDesktopUser(services, {[] {}, [] { return true; }}, SupportLog::Open(path));
  }
  const std::string text = ReadFileBytes(path).value_or("");
  EXPECT_NE(text.find("starting again with the shell's token"), std::string::npos) << text;
  EXPECT_NE(text.find("the start with the shell's token failed (CreateProcessWithTokenW failed "
                      "(error 1314)): going on elevated, hardened"),
            std::string::npos)
      << text;
}

}  // namespace
