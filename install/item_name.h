// Turning a name stored in a package archive into a path relative to the
// install directory. Pure functions; any thread.
#pragma once

#include <string>

// Normalises an archive item name so that the install directory followed
// by the result always lies inside the install directory:
//  - both '/' and '\' become `separator` (archives made on Windows use '\');
//  - repeated until nothing changes: a leading drive prefix ("x:") is
//    removed, a leading separator is removed, and everything up to and
//    including a ".." component is removed;
//  - components made only of dots and blanks ("." or "...", which Windows
//    would shorten to nothing or to "..") and empty components are dropped.
// A trailing separator (a folder item) is kept. An empty result means the
// item names nothing inside the install directory and is skipped.
std::wstring NormaliseItemName(const std::wstring& stored, wchar_t separator);

// True when the normalised name denotes a folder (ends in a separator).
bool IsFolderItemName(const std::wstring& name, wchar_t separator);
