/*
 * Builds the path strings under which skin files are looked up. The wide helpers only join a
 * folder and a name, leaving ".." and mixed separators in place, and NormalizePackagePath reduces
 * a joined path to one spelling so that variants of it compare equal.
 */
#include "toolkit/core/skin_path.h"

#include <vector>

namespace tk {

std::string NormalizePackagePath(const std::string& path, bool keepTrailing) {
  std::vector<std::string> segments;
  std::string current;
  auto flush = [&]() {
    if (current.empty() || current == ".") {
      // doubled separator or "./": nothing to keep
    } else if (current == "..") {
      // A ".." with nothing before it is dropped, so the result cannot climb above the root:
      // "x/../../a" gives "a".
      if (!segments.empty()) segments.pop_back();
    } else {
      segments.push_back(current);
    }
    current.clear();
  };
  for (char c : path) {
    if (c == '\\' || c == '/')
      flush();
    else
      current += c;
  }
  // No separator follows the last segment, so it has to be flushed here.
  flush();
  std::string out;
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i) out += '/';
    out += segments[i];
  }
  if (keepTrailing && !out.empty() && !path.empty() && (path.back() == '/' || path.back() == '\\'))
    out += '/';
  return out;
}

std::wstring WithTrailingSeparator(const std::wstring& folder) {
  if (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) return folder;
  return folder + L'\\';
}

std::wstring SkinFolderPath(const std::wstring& resourceRoot, const std::wstring& skinFolder) {
  return WithTrailingSeparator(resourceRoot) + skinFolder + L'\\';
}

std::wstring ResolveImagePath(const std::wstring& skinFolderPath, const std::wstring& name) {
  bool absolute = (name.size() >= 2 && name[1] == L':') ||
                  (!name.empty() && (name[0] == L'\\' || name[0] == L'/'));
  return absolute ? name : skinFolderPath + name;
}

}  // namespace tk
