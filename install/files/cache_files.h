// The file operations of the download cache that depend on the platform:
// where the cache is, and files and folders that are the current user's
// alone (an elevated run's: the administrators' alone), never reached
// through a link.
//
// Thread: any; stateless. Failure: false or null, nothing thrown.
#pragma once

#include <cstdint>
#include <string>

#include "sys/files.h"

// The cache folder of the installer, ending in a separator: Linux
// "$XDG_CACHE_HOME/tazel/" (the product id); Windows
// "%LOCALAPPDATA%\<product folder>\cache\", or for an elevated run
// "cache\" in the administrators' folder of the product folder
// (sys/admin_folder.h): an elevated run never reads what the plain user's
// programs could have written. Empty when it cannot be named or (elevated)
// that folder is not the administrators' alone.
std::wstring DownloadCacheFolder();

// Makes `folder` (ending in a separator) and its missing parents; the
// folder itself for the current user alone (Linux 0700; Windows an access
// list naming only that user and SYSTEM). True when it then is a folder of
// that user's, not a link (Linux: nobody else may enter it). Windows,
// elevated: PrepareAdminFolder (its parent must exist), so "the user"
// means the administrators there and below.
bool PrepareOwnFolder(const std::wstring& folder);

// Opens `path` for reading when it is a regular file of the current user's
// with one name, not a link, that nobody else may write (Linux: mode
// without group or other bits; Windows, elevated: that passes the
// administrators-only check of sys/admin_folder.h); `ageSeconds` is the
// time since it was last written. Null otherwise; a link is looked at,
// never followed.
ScopedFile OpenOwnFileForReading(const std::wstring& path, std::int64_t& ageSeconds);

// Creates `path` afresh for writing (what was there, a link included, is
// removed first, never followed), readable by the current user only
// (Windows, elevated: with the access list of its folder).
ScopedFile CreateOwnFile(const std::wstring& path);
