// The platform half of the demo uninstaller. Platform files.
#pragma once

#include <string>
#include <vector>

// Asks the user whether to go on, with a yes/no question: a message box on
// Windows; on Linux a GTK dialog, or a prompt when started from a terminal
// without a display. False when the user declines or cannot be asked.
bool ConfirmUninstall(const std::wstring& title, const std::wstring& question);

// Removes the now empty folders that only the installation made: on Linux
// the icon theme's folders and the applications folder up to the data
// folder, and the private temporary folder; nothing on Windows, whose
// folders belong to the system.
void RemoveEmptyInstallFolders(const std::vector<std::wstring>& icons, const std::wstring& menu_entry);
