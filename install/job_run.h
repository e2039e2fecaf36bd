// One run of the install job as its phases (job_*.h) see it: the context
// they work on, the sink and services they report through, and the value
// by which a phase ends the job early.
//
// Thread: the worker thread that runs the job.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "install/install_report.h"
#include "install/job_services.h"

// How the job ends before the product is installed: its outcome, and for
// a failure the reason the window is shown.
struct JobStop {
  InstallOutcome outcome = InstallOutcome::kCancelled;
  std::optional<InstallFailure> failure;  // set: "error" is sent, then ShowInstallFailed
};

inline JobStop StopCancelled() { return {InstallOutcome::kCancelled, std::nullopt}; }
inline JobStop StopFailed(InstallOutcome outcome, InstallFailure failure) {
  return {outcome, std::move(failure)};
}

struct JobRun {
  // The job's own copy; the plan sets the version it registers.
  InstallContext& context;
  InstallReportSink& sink;
  InstallJobServices& services;

  // The user has quit.
  bool Cancelled() const { return services.cancel && services.cancel->IsCancelled(); }
  // One line of the support log.
  void Log(const std::string& line) const { LogLine(services.log, line); }
  // Ends the job as `stop` says: a failure goes to the statistics as
  // "error", then to the sink.
  InstallOutcome End(const JobStop& stop);
};
