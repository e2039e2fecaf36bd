#include "install/job_run.h"

InstallOutcome JobRun::End(const JobStop& stop) {
  if (stop.failure) {
    services.stats->Send(context, "error");
    sink.ShowInstallFailed(*stop.failure);
  }
  return stop.outcome;
}
