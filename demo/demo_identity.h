// Who the demo product runs as, for its record. Platform files.
#pragma once

#include <string>

// The user name, the numeric identity where the system has one, and
// whether the process holds administrator rights (elevated or root).
std::string DescribeCurrentUser();
bool IsElevated();

// Removes the uninstall entry's key with everything below it; true when
// it is gone afterwards.
bool DeleteUninstallKey(const std::string& key_path);
