// Process helpers of the end-to-end tests.
#pragma once

#include <string>

// Whether a desktop shell runs that the product can be started through
// (always on Linux; on Windows a shell window, which Wine does not have).
bool DesktopShellPresent();

// Starts `program` in `folder` directly (as the test's own user) and, when
// `wait` is set, waits for it to end. True when it started (and, when
// waited for, ended with code 0).
bool RunProgram(const std::wstring& program, const std::wstring& folder, bool wait);
