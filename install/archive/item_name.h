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
// item names nothing inside the install directory and is skipped. Linear in
// the length of the name.
std::wstring NormaliseItemName(const std::wstring& stored, wchar_t separator);

// True when the normalised name denotes a folder (ends in a separator).
bool IsFolderItemName(const std::wstring& name, wchar_t separator);

// True when a normalised name can be written the same way on every
// platform the package installs on, so that one package installs the same
// everywhere. False when a component is a Windows device name (CON, PRN,
// AUX, NUL, COM1-9, LPT1-9, CONIN$, CONOUT$, also with an extension:
// "aux.txt"), ends in a dot or a blank (Windows drops them), or holds ':'
// (an alternate data stream), a control character or one of < > " | ? *
// (or a backslash where it is not the separator). Such a package is
// refused as unusable.
bool IsPortableItemName(const std::wstring& name, wchar_t separator);
