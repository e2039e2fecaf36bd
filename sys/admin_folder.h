// Folders that only administrators and SYSTEM can change, for what an
// elevated run must not take from, or hand to, the plain user's programs
// (an elevated start hands the install to the desktop user's rights, so
// only a run that goes on elevated, without such rights to take, uses
// them: app/process_model.h):
// an elevated installer runs under the same user as those programs, so
// the user's own folders (temporary folder, local application data) are
// theirs to rewrite, rename or fill with links.
//
// Windows: the administrators' folder of a product is
// "<common application data>\<name>\" (%ProgramData%). Every folder made
// here gets an access list of its own (no inherited entries): full
// control for SYSTEM and Administrators, reading for Users, owned by
// Administrators; and every folder or file is trusted only when it is so
// as found (owner Administrators or SYSTEM; no entry lets anyone else
// write, add, delete, or change its access list or owner; not a reparse
// point). A folder planted there beforehand by the user (anyone may make
// folders in %ProgramData%) fails that check and is never used. Wine
// keeps no owners or access lists: it shows every file as its one user's
// with entries made up from the unix mode, and puts that user in the
// place of Administrators, so under Wine that user counts as one of them.
// Linux: root and the user are told apart by the owner of each file, which
// the user-side checks already compare; RunsElevated is false and nothing
// here is used.
//
// Thread: any; stateless. Failure: false or empty, nothing thrown.
#pragma once

#include <string>

#include "sys/elevation.h"  // RunsElevated

// The administrators' folder of `name` (ending in a separator), made when
// missing; empty when it cannot be made or is not such a folder as found.
std::wstring AdminDataFolder(const std::wstring& name);

// The common application data folder itself (ending in a separator;
// Linux: empty). Anyone may make a folder there, but nobody can change,
// rename or delete another's: a folder made there fresh, under a name
// never used before, with an access list of its own, is out of the plain
// user's reach, and no folder planted beforehand can stand in its way.
std::wstring CommonDataFolder();

// Makes `folder` (ending in a separator; its parent must exist) when
// missing, with the access list above, and checks it as it then is. True
// only for a folder the plain user cannot change. The caller picks a
// parent the plain user cannot change either.
bool PrepareAdminFolder(const std::wstring& folder);

// The check above on a security descriptor in its text form (SDDL: owner
// and access list). Linux: false.
bool IsAdminOnlySecurity(const std::wstring& sddl);

// Tells whether the file or folder open at `handle` (a Windows HANDLE
// opened with READ_CONTROL) passes the check above. Linux: false.
bool IsAdminOnlyHandle(void* handle);
