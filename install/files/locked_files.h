// Moving a file that is in the way of an archive item out of the way.
// Stateless; any thread.
#pragma once

#include <string>

// An aside name: `folder` (ending in a separator), a fresh random number
// from [1, 2) printed with six decimals, the item index and ".del",
// e.g. 'C:\Apps\TazelTool\1.7348715.del'. Each call draws anew from a
// Mersenne Twister freshly seeded from the system's random source.
std::wstring MakeAsideName(const std::wstring& folder, int index);

// True for a file name MakeAsideName makes ("1.7348715.del").
bool IsAsideName(const std::wstring& file_name);

// Deletes the files in `folder` (ending in a separator) whose names are
// aside names, where the system lets it; the number deleted.
int RemoveAsideFiles(const std::wstring& folder);

// Renames the file `target` to an aside name in `installDir` (a running
// executable or a loaded library can still be renamed), moves it on to
// another aside name in `asideFolder` (the run's private temporary folder)
// and asks the system to delete it at the next restart. Only a file is
// moved: a folder (or a link to one) stays where it is and the result is
// false. True when the file left `target`; the later steps are not looked
// at: when `asideFolder` lies on another volume the file stays in the
// install directory under its first aside name. Linux has no delete-at-
// restart; the run's private folder is removed with what it holds.
bool MoveLockedFileAside(const std::wstring& target, const std::wstring& installDir,
                         const std::wstring& asideFolder, int index);
