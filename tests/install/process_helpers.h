// Process helpers of the end-to-end tests.
#pragma once

#include <string>

// Whether a desktop shell runs that the product can be started through
// (always on Linux; on Windows a shell window, which Wine does not have).
bool DesktopShellPresent();

// Whether the demo uninstaller, started without its silent switch and
// without a display or terminal (as the tests run it), declines on its own.
// Windows: false; it would show its question.
bool UninstallerDeclinesUnasked();

// Starts `program` in `folder` directly (as the test's own user), with
// `argument` when it is not empty, and, when `wait` is set, waits for it to
// end. True when it started (and, when waited for, ended with code 0).
bool RunProgram(const std::wstring& program, const std::wstring& folder, bool wait,
                const std::wstring& argument = L"");

// Makes `link` (no trailing separator) a link to the folder `target`: a
// symbolic link on Linux, a junction on Windows (a symbolic link where the
// system makes no junctions, as Wine). False when the system cannot make
// one.
bool MakeFolderLink(const std::wstring& link, const std::wstring& target);
