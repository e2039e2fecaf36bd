// Path rules of the skin package. Layout files and images are named with
// '\' or '/' separators and may step up with ".."; package entries are
// looked up by the normalised form: '/' separators, no empty, "." or ".."
// segments, no leading separator.
#pragma once

#include <string>

namespace tk {

// '\' -> '/', doubled and leading separators dropped, "." removed, ".."
// removes itself and the segment before it. A trailing separator is kept
// only when `keepTrailing` is true.
std::string NormalizePackagePath(const std::string& path, bool keepTrailing = false);

// Appends '\' unless the path already ends in '\' or '/'.
std::wstring WithTrailingSeparator(const std::wstring& folder);

// The folder of a skin: resource root + skin folder + '\'.
std::wstring SkinFolderPath(const std::wstring& resourceRoot, const std::wstring& skinFolder);

// An image name inside a layout is relative to the skin folder unless it is
// absolute (a drive letter or a leading separator).
std::wstring ResolveImagePath(const std::wstring& skinFolderPath, const std::wstring& name);

}  // namespace tk
