// Where the product installs when nothing has been picked yet; every
// install folder ends in one separator (WithTrailingSeparator, sys/path.h).
// One rule for the window and the unattended install. Stateless; any
// thread.
#pragma once

#include <string>

// `location` (ending in a separator) followed by kProductFolder and a
// separator.
std::wstring AppendProductFolder(const std::wstring& location);

// The base of the default location, from the local application data
// folder. Windows installs under the roaming folder: the last "Local" of
// the path becomes "Roaming". Linux uses the data folder as it is.
std::wstring DefaultInstallBase(const std::wstring& local_app_data);

// The install folder an installation starts from, ending in a separator:
// `requested` (named on the command line, taken as the folder itself) when
// given, else `previous` (an earlier installation's folder, already
// judged by the caller), else the product folder below the default base
// derived from `local_app_data`.
std::wstring InitialInstallDir(const std::wstring& requested, const std::wstring& previous,
                               const std::wstring& local_app_data);
