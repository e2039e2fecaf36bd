// The free-space text shown beside the install location. (Where the
// product installs is product/install_folder.h.) UI thread; stateless.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Free space as shown to the user: "%.2f GB" above 1 GiB, "%.2f MB" above
// 1 MiB, "%.2f KB" above 1 KiB, else "%.2f B" (strict comparisons; the
// quotient is printed in single precision).
std::wstring FormatFreeSpace(std::uint64_t bytes);

// The free-space text for the volume `install_dir` lies on; "未知" when
// the system cannot tell.
std::wstring FreeSpaceTextFor(const std::wstring& install_dir);

// The free bytes on the volume `install_dir` lies on; none when the system
// cannot tell.
std::optional<std::uint64_t> FreeSpaceBytesFor(const std::wstring& install_dir);

// What the free-space query is asked about: the volume ('C:', the first
// two characters) on Windows, the folder itself on Linux.
std::wstring FreeSpaceProbePath(const std::wstring& install_dir);
