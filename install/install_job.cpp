#include "install/install_job.h"

#include "install/job_acquire.h"
#include "install/job_commit.h"
#include "install/job_plan.h"
#include "install/job_recover.h"
#include "install/job_register.h"
#include "install/job_run.h"
#include "install/job_stage.h"
#include "install/job_verify.h"
#include "sys/text.h"

InstallOutcome RunInstallJob(InstallContext context, InstallReportSink& sink, InstallJobServices& services) {
  JobRun run{context, sink, services};
  run.Log("install job: folder " + WideToUtf8(context.installDir) + ", package file " +
          WideToUtf8(services.packagePath));
  if (const std::optional<JobStop> stop = Recover(run)) return run.End(*stop);

  const Plan plan = PlanInstall(run);
  if (plan.stop) return run.End(*plan.stop);
  if (plan.kind == PlanKind::kCurrent) return LaunchCurrent(run);

  Acquired acquired = Acquire(run, plan);
  if (acquired.stop) return run.End(*acquired.stop);
  if (const std::optional<JobStop> stop = Verify(run, plan, acquired)) return run.End(*stop);

  Staged staged = Stage(run, acquired);
  if (staged.stop) return run.End(*staged.stop);
  if (const std::optional<JobStop> stop = Commit(run, staged)) return run.End(*stop);

  return RegisterAndLaunch(run, staged);
}
