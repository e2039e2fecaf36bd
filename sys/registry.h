// Text values in the current user's registry.
//
// Windows: the real registry through the 8-bit calls, so the system
// converts values from the ANSI code page (936 on the systems the installer
// is made for); callers pass code page 936 text.
// Linux: a per-user store of our own under
// ${XDG_CONFIG_HOME:-~/.config}/winreg/HKEY_CURRENT_USER/: a folder per key
// (each '\'-separated part of the key path one folder) and a file per value
// holding the value's bytes. Names are escaped so that none can reach
// outside the store; every write replaces the value file atomically.
//
// Stateless; any thread.
#pragma once

#include <string>

enum class RegistryHive { kCurrentUser };

// Creates the key when needed and sets the value (REG_SZ); true when set.
bool WriteRegistryText(RegistryHive hive, const std::string& key_path,
                       const std::string& value_name, const std::string& value);

// The value's text up to its first NUL; empty when the key or value is
// missing.
std::string ReadRegistryText(RegistryHive hive, const std::string& key_path,
                             const std::string& value_name);
