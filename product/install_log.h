// Where the installer's support log lives, so the installer and the
// uninstaller find the same file. Stateless; any thread.
#pragma once

#include <string>

// The support log of the installer: the temporary folder followed by
// kProductFolder and "-install.log" (see sys/support_log.h). An elevated
// run (Windows) writes it in the administrators' folder of kProductFolder
// instead (sys/admin_folder.h), where the plain user's programs can
// neither plant a link nor rename what rotation moves. Empty when there is
// no such folder.
std::wstring InstallLogPath();
