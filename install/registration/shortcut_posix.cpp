// Shortcuts on Linux: Desktop Entry files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "install/registration/shortcuts.h"
#include "product/profile.h"
#include "sys/files.h"
#include "sys/os.h"
#include "sys/path.h"
#include "sys/posix_env.h"
#include "sys/resources.h"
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

ShortcutNaming PlatformShortcutNaming() {
  // Desktop IDs are the entries' file names: ASCII, from the product's
  // identifier, so that desktops and tools that match them by name work.
  return {L"", kProductIdW, std::wstring(kProductIdW) + L"-uninstall"};
}

namespace {

// The side of a square PNG from its header (width at bytes 16..19); 0 when
// it is no PNG or not square.
unsigned PngSide(std::string_view png) {
  if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return 0;
  auto be32 = [&png](std::size_t at) {
    unsigned value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(png[at + i]);
    return value;
  };
  return be32(16) == be32(20) ? be32(16) : 0;
}

// The icon theme's sizes the program carries, smallest first.
constexpr ProgramResource kIconSizes[] = {ProgramResource::kIconPng48, ProgramResource::kIconPng64,
                                          ProgramResource::kIconPng128, ProgramResource::kIconPng};

// The theme's place for one PNG, named by its own size; empty when the
// image is no square PNG.
std::wstring IconPathFor(std::string_view png) {
  unsigned side = PngSide(png);
  if (side == 0) return {};
  return Utf8ToWide(FormatText("%s/icons/hicolor/%ux%u/apps/", XdgDataHome().c_str(), side, side)) +
         kIconName + L".png";
}

bool InstallIconFile(std::string_view png) {
  std::wstring path = IconPathFor(png);
  if (path.empty() || !CreateDirectoryTree(DirectoryPart(path))) return false;
  return WriteFileDurably(path, std::string(png));
}

}  // namespace

std::vector<std::wstring> ProductIconPaths() {
  std::vector<std::wstring> paths;
  for (ProgramResource size : kIconSizes) {
    std::wstring path = IconPathFor(LoadProgramResource(size));
    if (!path.empty()) paths.push_back(path);
  }
  return paths;
}

bool InstallProductIcon() {
  bool all = true;
  for (ProgramResource size : kIconSizes) all = InstallIconFile(LoadProgramResource(size)) && all;
  return all;
}

void CreateShortcut(const ShortcutSpec& spec) {
  const std::wstring folder = WithoutTrailingSeparators(DirectoryPart(spec.target));
  std::string categories = spec.uninstaller ? "Settings;" : WideToUtf8(kDesktopCategories);
  std::string entry = "[Desktop Entry]\nType=Application\nName=" + EscapeValue(WideToUtf8(spec.name)) +
                      "\nExec=" + QuoteExecArgument(WideToUtf8(spec.target)) +
                      "\nPath=" + EscapeValue(WideToUtf8(folder)) +
                      "\nIcon=" + EscapeValue(WideToUtf8(kIconName)) +
                      "\nCategories=" + EscapeValue(categories) +
                      "\nStartupWMClass=" + EscapeValue(WideToUtf8(kStartupWmClass)) +
                      "\nTerminal=false\n";
  std::string native = WideToUtf8(spec.file);
  ::unlink(native.c_str());  // an older shortcut is replaced
  int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0755);
  if (fd < 0) return;
  ssize_t written = ::write(fd, entry.data(), entry.size());
  (void)written;
  ::fchmod(fd, 0755);  // launchers trust only executable entries
  ::close(fd);
}
