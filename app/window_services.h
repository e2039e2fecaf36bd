// The installer window's services as the program runs them: the real
// identity, folders, events, install job, threads and platform dialogs
// behind ExePageServices (ui/exe_page_services.h).
//
// Thread: made on the UI thread before the window opens.
#pragma once

#include <functional>
#include <string>

#include "install/online/online_job.h"
#include "sys/support_log.h"
#include "ui/exe_page_services.h"

class StatSender;

namespace tk {
class Platform;
}  // namespace tk

// The folder picker comes from the window backend; events go through
// `stats`, which must outlive every window and job using these services.
// `requestedDir` is the install folder the command line names (may be
// empty); the install job reports to `log` (may be null) and follows
// `choices`. `jobEnded` (may be empty) is told, on the worker thread, how
// each run of the job ended, with its failure (if any) and context.
using JobEnded = std::function<void(InstallOutcome, const InstallFailure&, const InstallContext&)>;
ExePageServices WindowServices(tk::Platform* platform, StatSender& stats,
                               const std::wstring& requestedDir = {}, SupportLogRef log = nullptr,
                               InstallChoices choices = {}, JobEnded jobEnded = nullptr);
