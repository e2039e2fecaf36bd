// Where the installer's support log lives, so the installer and the
// uninstaller find the same file. Stateless; any thread.
#pragma once

#include <string>

// The support log of the installer: the temporary folder followed by
// kProductFolder and "-install.log" (see sys/support_log.h); empty when
// there is no temporary folder.
std::wstring InstallLogPath();
