#include "install/archive/item_name.h"

#include <cwctype>

namespace {

bool IsDotsAndBlanks(const std::wstring& name, std::size_t begin, std::size_t end) {
  for (std::size_t i = begin; i < end; ++i) {
    if (name[i] != L'.' && name[i] != L' ') return false;
  }
  return true;
}

bool IsDotDot(const std::wstring& name, std::size_t begin, std::size_t end) {
  return end - begin == 2 && name[begin] == L'.' && name[begin + 1] == L'.';
}

// Upper-cases ASCII letters only: device names are ASCII.
wchar_t AsciiUpper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

// Windows opens a device, not a file, for these names, whatever extension
// follows ("aux.txt") and with blanks before it ("con .txt").
bool IsDeviceName(const std::wstring& component) {
  std::size_t end = component.find(L'.');
  if (end == std::wstring::npos) end = component.size();
  while (end > 0 && component[end - 1] == L' ') --end;
  std::wstring base;
  for (std::size_t i = 0; i < end; ++i) base.push_back(AsciiUpper(component[i]));
  if (base == L"CON" || base == L"PRN" || base == L"AUX" || base == L"NUL" || base == L"CONIN$" ||
      base == L"CONOUT$") {
    return true;
  }
  if (base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0)) {
    const wchar_t digit = base[3];
    // '1'..'9' and the superscripts ¹ ² ³, which Windows takes for digits.
    return (digit >= L'1' && digit <= L'9') || digit == L'\u00b9' || digit == L'\u00b2' ||
           digit == L'\u00b3';
  }
  return false;
}

}  // namespace

std::wstring NormaliseItemName(const std::wstring& stored, wchar_t sep) {
  // One pass, left to right. The rules of the definition, applied until
  // nothing changes, come down to this while nothing has been kept yet:
  //  - at the very start and right after a "..", the prefix rules work on
  //    characters ("x:" and a separator, in that order, repeated), so "/:"
  //    goes as a drive prefix would;
  //  - once empty components and those of dots and blanks have been
  //    dropped, the next component is the front: a drive prefix is taken
  //    from it, and when that eats it whole, the separator after it counts
  //    as the front's first character;
  //  - a ".." throws away everything before it, and the start rules apply
  //    again after it.
  // Once a component is kept, the rest only drops components and cuts at
  // "..".
  const std::size_t n = stored.size();
  auto is_sep = [&](std::size_t i) { return stored[i] == L'/' || stored[i] == L'\\'; };
  auto component_end = [&](std::size_t from) {
    while (from < n && !is_sep(from)) ++from;
    return from;
  };
  std::wstring result;
  result.reserve(n);
  bool raw_front = true;     // the start rules apply at `at`
  bool pending_sep = false;  // the front begins with the separator before `at`
  std::size_t at = 0;
  while (at <= n) {
    if (result.empty() && raw_front) {
      while (at < n) {
        if (at + 1 < n && stored[at + 1] == L':') {
          at += 2;
        } else if (is_sep(at)) {
          at += 1;
        } else {
          break;
        }
      }
    }
    const std::size_t end = component_end(at);
    std::size_t from = at;
    if (result.empty() && !raw_front) {
      // The front component, once the dropped ones are gone.
      if (from == end || (IsDotsAndBlanks(stored, from, end) && !IsDotDot(stored, from, end))) {
        at = end + 1;  // dropped together with its separator
        continue;
      }
      if (pending_sep) {
        pending_sep = false;
        if (stored[from] == L':') ++from;  // "<separator>:" is a drive prefix too
      }
      while (end - from >= 2 && stored[from + 1] == L':') from += 2;
      if (from == end && end < n) {
        pending_sep = true;
        at = end + 1;
        continue;
      }
    }
    // A ".." that a drive prefix hid, found once the dropped components are
    // gone, cuts a name that has none left: the front after it is again a
    // component. Any other ".." is cut before anything is dropped.
    const bool after_drop = result.empty() && !raw_front && from != at;
    raw_front = false;
    if (IsDotDot(stored, from, end)) {
      result.clear();
      raw_front = !after_drop;
      pending_sep = false;
    } else if (from < end && !IsDotsAndBlanks(stored, from, end)) {
      if (!result.empty()) result.push_back(sep);
      result.append(stored, from, end - from);
    }
    at = end + 1;
  }
  if (!result.empty() && n > 0 && is_sep(n - 1)) result.push_back(sep);
  return result;
}

bool IsFolderItemName(const std::wstring& name, wchar_t separator) {
  return !name.empty() && name.back() == separator;
}

bool IsPortableItemName(const std::wstring& name, wchar_t separator) {
  std::size_t begin = 0;
  while (begin < name.size()) {
    std::size_t end = name.find(separator, begin);
    if (end == std::wstring::npos) end = name.size();
    const std::wstring component = name.substr(begin, end - begin);
    if (component.empty()) return false;
    for (wchar_t c : component) {
      if (c < 0x20 || c == 0x7f || c == L':' || c == L'<' || c == L'>' || c == L'"' || c == L'|' ||
          c == L'?' || c == L'*' || c == L'\\' || c == L'/') {
        return false;
      }
    }
    if (component.back() == L'.' || component.back() == L' ') return false;
    if (IsDeviceName(component)) return false;
    begin = end + 1;
  }
  return true;
}
