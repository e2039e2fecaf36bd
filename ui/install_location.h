// The install location: the default base folder, the product folder
// appended to a chosen location, and the free-space text shown beside it.
// UI thread; stateless.
#pragma once

#include <cstdint>
#include <string>

// The base of the default location, from the local application data
// folder. Windows installs under the roaming folder: the last "Local" of
// the path becomes "Roaming". Linux uses the data folder as it is.
std::wstring DefaultInstallBase(const std::wstring& local_app_data);

// The location a folder picked by the user stands for: the folder with a
// separator at its end, added only when missing (a drive root comes back
// from the picker as "D:\\", so it becomes "D:\\TazelTool\\" in the end).
std::wstring PickedLocation(const std::wstring& folder);

// `location` (ending in a separator) followed by kProductFolder and a
// separator.
std::wstring AppendProductFolder(const std::wstring& location);

// Free space as shown to the user: "%.2f GB" above 1 GiB, "%.2f MB" above
// 1 MiB, "%.2f KB" above 1 KiB, else "%.2f B" (strict comparisons; the
// quotient is printed in single precision).
std::wstring FormatFreeSpace(std::uint64_t bytes);

// The free-space text for the volume `install_dir` lies on; "未知" when
// the system cannot tell.
std::wstring FreeSpaceTextFor(const std::wstring& install_dir);

// What the free-space query is asked about: the volume ('C:', the first
// two characters) on Windows, the folder itself on Linux.
std::wstring FreeSpaceProbePath(const std::wstring& install_dir);
