#include "install/item_name.h"

#include <vector>

namespace {

bool IsDotsAndBlanks(const std::wstring& component) {
  for (wchar_t c : component) {
    if (c != L'.' && c != L' ') return false;
  }
  return true;
}

// One round of the prefix rules; true when the name changed.
bool StripOnce(std::wstring& name, wchar_t sep) {
  if (name.size() >= 2 && name[1] == L':') {
    name.erase(0, 2);
    return true;
  }
  if (!name.empty() && name[0] == sep) {
    name.erase(0, 1);
    return true;
  }
  // The last ".." component wins: everything before it goes as well.
  std::size_t start = 0;
  std::size_t cut = std::wstring::npos;
  while (start <= name.size()) {
    std::size_t end = name.find(sep, start);
    std::size_t stop = end == std::wstring::npos ? name.size() : end;
    if (name.compare(start, stop - start, L"..") == 0) {
      cut = end == std::wstring::npos ? name.size() : end + 1;
    }
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  if (cut != std::wstring::npos) {
    name.erase(0, cut);
    return true;
  }
  return false;
}

// Drops empty components and those made only of dots and blanks, keeping a
// trailing separator.
std::wstring DropEmptyComponents(const std::wstring& name, wchar_t sep) {
  bool folder = !name.empty() && name.back() == sep;
  std::wstring result;
  std::size_t start = 0;
  while (start < name.size()) {
    std::size_t end = name.find(sep, start);
    if (end == std::wstring::npos) end = name.size();
    std::wstring component = name.substr(start, end - start);
    if (!component.empty() && !IsDotsAndBlanks(component)) {
      if (!result.empty()) result.push_back(sep);
      result += component;
    }
    start = end + 1;
  }
  if (folder && !result.empty()) result.push_back(sep);
  return result;
}

}  // namespace

std::wstring NormaliseItemName(const std::wstring& stored, wchar_t sep) {
  std::wstring name = stored;
  for (wchar_t& c : name) {
    if (c == L'/' || c == L'\\') c = sep;
  }
  // Dropping a component can bring a drive prefix to the front again
  // ("./c:/x"), so both steps repeat until the name is stable.
  for (;;) {
    while (StripOnce(name, sep)) {
    }
    std::wstring cleaned = DropEmptyComponents(name, sep);
    if (cleaned == name) return name;
    name = cleaned;
  }
}

bool IsFolderItemName(const std::wstring& name, wchar_t separator) {
  return !name.empty() && name.back() == separator;
}
