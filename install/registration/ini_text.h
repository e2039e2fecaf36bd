// Editing INI text the way the system's profile-string call does, for the
// platforms that have no such call. Pure function; any thread.
#pragma once

#include <string>

// Returns `content` with `key` in `section` set to `value`:
//  - section and key names match without regard to ASCII case, with
//    blanks around them ignored;
//  - an existing key line is replaced by "key=value";
//  - a missing key is added after the last non-blank line of its section;
//  - a missing section is added at the end;
//  - every other line (other sections and keys, comments, a leading
//    UTF-8 byte order mark) is kept as it was.
std::string SetIniValue(const std::string& content, const std::string& section,
                        const std::string& key, const std::string& value);
