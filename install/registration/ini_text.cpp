#include "install/registration/ini_text.h"

#include <vector>

namespace {

std::string Trim(const std::string& text) {
  std::size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return {};
  std::size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

bool SameAsciiNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// The section name of a "[name]" line, or false for any other line.
bool SectionName(const std::string& line, std::string* name) {
  std::string trimmed = Trim(line);
  if (trimmed.size() < 2 || trimmed[0] != '[') return false;
  std::size_t close = trimmed.find(']');
  if (close == std::string::npos) return false;
  *name = Trim(trimmed.substr(1, close - 1));
  return true;
}

}  // namespace

std::string SetIniValue(const std::string& content, const std::string& section,
                        const std::string& key, const std::string& value) {
  std::string bom;
  std::string body = content;
  if (body.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    bom = body.substr(0, 3);
    body.erase(0, 3);
  }
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < body.size()) {
    std::size_t end = body.find('\n', start);
    if (end == std::string::npos) end = body.size();
    lines.push_back(body.substr(start, end - start));
    start = end + 1;
  }
  // Keep the file's own line ending style. Every carriage return at a
  // line's end goes: a stray one left before the new line feed would make
  // a "\r\n" in a "\n" file, and the next edit would read the file as the
  // other style.
  std::string eol = body.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  for (std::string& line : lines) {
    while (!line.empty() && line.back() == '\r') line.pop_back();
  }

  const std::string entry = key + "=" + value;
  bool in_section = false;
  std::size_t insert_at = std::string::npos;  // after the section's last non-blank line
  bool done = false;
  for (std::size_t i = 0; i < lines.size() && !done; ++i) {
    std::string name;
    if (SectionName(lines[i], &name)) {
      if (in_section) break;
      in_section = SameAsciiNoCase(name, section);
      if (in_section) insert_at = i + 1;
      continue;
    }
    if (!in_section) continue;
    std::string trimmed = Trim(lines[i]);
    if (trimmed.empty()) continue;
    insert_at = i + 1;
    if (trimmed[0] == ';' || trimmed[0] == '#') continue;
    std::size_t equals = lines[i].find('=');
    if (equals != std::string::npos && SameAsciiNoCase(Trim(lines[i].substr(0, equals)), key)) {
      lines[i] = entry;
      done = true;
    }
  }
  if (!done) {
    if (insert_at != std::string::npos) {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert_at), entry);
    } else {
      lines.push_back("[" + section + "]");
      lines.push_back(entry);
    }
  }
  std::string result = bom;
  for (const std::string& line : lines) result += line + eol;
  return result;
}
