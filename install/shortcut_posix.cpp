// Shortcuts on Linux: Desktop Entry files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "install/shortcuts.h"
#include "sys/files.h"
#include "sys/os.h"
#include "sys/text.h"

const wchar_t kShortcutExtension[] = L".desktop";

namespace {

// The escapes every string value of a Desktop Entry takes.
std::string EscapeValue(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// One Exec argument: always in double quotes, with '"', '`', '$' and '\'
// escaped inside them and '%' doubled (field codes), then the value
// escapes on top.
std::string QuoteExecArgument(const std::string& argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
    if (c == '%') quoted.push_back('%');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return EscapeValue(quoted);
}

}  // namespace

void CreateShortcut(const std::wstring& target, const std::wstring& shortcut) {
  std::wstring name = FileNamePart(shortcut);
  std::size_t dot = name.rfind(L'.');
  if (dot != std::wstring::npos) name.resize(dot);
  std::wstring folder = DirectoryPart(target);
  if (folder.size() > 1 && folder.back() == L'/') folder.pop_back();
  std::string entry = "[Desktop Entry]\nType=Application\nName=" + EscapeValue(WideToUtf8(name)) +
                      "\nExec=" + QuoteExecArgument(WideToUtf8(target)) +
                      "\nPath=" + EscapeValue(WideToUtf8(folder)) + "\nTerminal=false\n";
  std::string native = WideToUtf8(shortcut);
  ::unlink(native.c_str());  // an older shortcut is replaced
  int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0755);
  if (fd < 0) return;
  ssize_t written = ::write(fd, entry.data(), entry.size());
  (void)written;
  ::fchmod(fd, 0755);  // launchers trust only executable entries
  ::close(fd);
}
