#include "app/command_line.h"

#include <cwctype>

#include "sys/path.h"
#include "sys/text.h"

namespace {

// A text shorter than the prefix compares unequal instead of throwing, because compare clamps the
// length.
bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, std::wstring(prefix).size(), prefix) == 0;
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

std::wstring UpperAscii(std::wstring text) {
  for (wchar_t& c : text) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  return text;
}

// A Windows switch's name in upper case, up to and with its '=' when it has
// one: "/d=C:\x" gives "/D=", "/verysilent" gives "/VERYSILENT".
std::wstring SwitchName(const std::wstring& arg) {
  const std::size_t equals = arg.find(L'=');
  return UpperAscii(arg.substr(0, equals == std::wstring::npos ? std::wstring::npos : equals + 1));
}

std::wstring AbsoluteFolder(const std::wstring& folder) {
  return WithTrailingSeparator(AbsolutePath(folder));
}

// "/S", "/D=/opt/x", "/?": a '/' and a name without another '/' up to an
// '='. A path such as "/opt/x" is not a switch.
bool LooksLikeWindowsSwitch(const std::wstring& arg) {
  if (arg.size() < 2 || arg[0] != L'/') return false;
  // For "/D=/opt/x" the '=' is at index 2, so the name is the 1 character "D" and slashes in the
  // value do not count. "/opt/x" has no '=', so its name is "opt/x" and the inner '/' rules it
  // out. "/=x" gives an empty name and is no switch either.
  const std::wstring name = arg.substr(1, arg.find(L'=') == std::wstring::npos ? std::wstring::npos
                                                                                : arg.find(L'=') - 1);
  return !name.empty() && name.find(L'/') == std::wstring::npos;
}

// "C:\Quoted Dir" in quotes, as a script writes it for a folder with
// spaces: the folder inside them.
std::wstring Unquoted(const std::wstring& value) {
  if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"') {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// The value of `arg` when it is `--long=value` or, on Windows, the switch
// `windows=` (in any case); nothing otherwise (an empty value counts as
// one, for the caller to refuse).
bool ValueOf(const std::wstring& arg, const wchar_t* long_form, const wchar_t* windows_form,
             bool windows_switches, std::wstring& value) {
  if (StartsWith(arg, long_form)) {
    value = arg.substr(std::wstring(long_form).size());
    return true;
  }
  if (windows_switches && windows_form && SwitchName(arg) == windows_form) {
    value = arg.substr(std::wstring(windows_form).size());
    return true;
  }
  return false;
}

// Takes one argument into `result`; false when it is not understood (or
// names nothing).
bool TakeArgument(const std::wstring& arg, bool windows, CommandLine& result);

// A /D= that swallowed further switches was not given last: the folder
// would be "C:\Tools\X /S" and the /S lost.
bool HoldsSwitches(const std::wstring& folder, bool windows) {
  std::size_t at = 0;
  bool first = true;
  while (at < folder.size()) {
    while (at < folder.size() && IsBlank(folder[at])) ++at;
    std::size_t end = at;
    while (end < folder.size() && !IsBlank(folder[end])) ++end;
    if (end == at) break;
    CommandLine scratch;
    if (!first && (folder[at] == L'/' || folder[at] == L'-') &&
        TakeArgument(folder.substr(at, end - at), windows, scratch)) {
      return true;
    }
    first = false;
    at = end;
  }
  return false;
}

bool TakeArgument(const std::wstring& arg, bool windows, CommandLine& result) {
  const std::wstring name = windows ? SwitchName(arg) : std::wstring();
  if (arg == L"--silent" || (windows && (name == L"/S" || name == L"/VERYSILENT"))) {
    result.silent = true;
    return true;
  }
  if (arg == L"--silent-with-progress" || (windows && name == L"/SILENT")) {
    result.withProgress = true;
    return true;
  }
  if (windows && name == L"/SUPPRESSMSGBOXES") {
    result.suppressMessageBoxes = true;
    return true;
  }
  // Other installers' switches for what this one never does unattended:
  // ask whether to go on, restart the machine.
  if (windows && (name == L"/SP-" || name == L"/NORESTART")) return true;
  if (arg == L"--help" || (windows && name == L"/?")) {
    result.help = true;
    return true;
  }
  if (arg == L"--allow-downgrade") {
    result.allowDowngrade = true;
    return true;
  }
  if (arg == L"--launch" || (windows && name == L"/LAUNCH")) {
    result.launch = true;
    return true;
  }
  if (arg == L"--no-statistics" || (windows && name == L"/NOSTATS")) {
    result.noStatistics = true;
    return true;
  }
  std::wstring value;
  if (ValueOf(arg, L"--log=", L"/LOG=", windows, value)) {
    if (value.empty()) return false;
    result.logFile = AbsolutePath(value);
    return true;
  }
  if (ValueOf(arg, L"--package=", L"/PACKAGE=", windows, value)) {
    if (value.empty()) return false;
    result.packageFile = AbsolutePath(value);
    return true;
  }
  if (StartsWith(arg, L"--dir=")) {
    value = arg.substr(6);
    if (value.empty()) return false;
    result.installDir = AbsoluteFolder(value);
    return true;
  }
  if (windows && name == L"/D=") {
    value = Unquoted(arg.substr(3));
    if (value.empty() || HoldsSwitches(value, windows)) return false;
    result.installDir = AbsoluteFolder(value);
    return true;
  }
  return false;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::wstring>& args, bool windows_switches) {
  CommandLine result;
  for (const std::wstring& arg : args) {
    if (TakeArgument(arg, windows_switches, result)) continue;
    if (!windows_switches && LooksLikeWindowsSwitch(arg)) {
      result.windowsSwitches.push_back(arg);
    } else {
      result.unknown.push_back(arg);
    }
  }
  return result;
}

std::pair<std::wstring, std::wstring> SplitFolderSwitch(const std::wstring& command_line) {
  const std::wstring upper = UpperAscii(command_line);
  std::size_t at = upper.rfind(L"/D=");
  while (at != std::wstring::npos) {
    // The switch starts an argument: after a blank, or after a blank and
    // the quote of a quoted argument ("/D=C:\Program Files\X").
    const bool plain = at > 0 && IsBlank(command_line[at - 1]);
    const bool quoted = at > 1 && command_line[at - 1] == L'"' && IsBlank(command_line[at - 2]);
    if (plain || quoted) {
      std::wstring folder = command_line.substr(at + 3);
      while (!folder.empty() && IsBlank(folder.back())) folder.pop_back();
      if (quoted && !folder.empty() && folder.back() == L'"') folder.pop_back();
      std::wstring head = command_line.substr(0, quoted ? at - 1 : at);
      while (!head.empty() && IsBlank(head.back())) head.pop_back();
      return {head, folder};
    }
    if (at == 0) break;
    at = upper.rfind(L"/D=", at - 1);
  }
  return {command_line, std::wstring()};
}

std::string CommandLineUsage() {
  return "options: --silent (Windows also /S, /VERYSILENT), --silent-with-progress (Windows also "
         "/SILENT), --dir=<folder> (Windows also /D=<folder>, given last), --log=<file> (Windows "
         "also /LOG=<file>), --package=<file> (Windows also /PACKAGE=<file>), --allow-downgrade, "
         "--launch (Windows also /LAUNCH), --no-statistics (Windows also /NOSTATS), --help "
         "(Windows also /?)";
}

std::string CommandLineHelp(const std::string& program, bool windows_switches) {
  // Not in columns: a message box shows it in a proportional font.
  auto option = [windows_switches](const char* name, const char* windows, const char* meaning) {
    std::string line = std::string("  ") + name;
    if (windows_switches && windows) line += std::string(" or ") + windows;
    return line + "\n      " + meaning + "\n";
  };
  std::string text =
      "Usage: " + program + " [options]\n"
      "Without options the installer shows its window.\n\n" +
      option("--silent", "/S or /VERYSILENT", "install without a window") +
      option("--silent-with-progress", "/SILENT",
             "install at once, showing only the progress; no question, the window closes by "
             "itself") +
      option("--dir=<folder>", "/D=<folder> (last: it takes the rest of the line)",
             "the install folder itself; with the window, the folder it proposes") +
      option("--log=<file>", "/LOG=<file>", "write the support log to <file> as well") +
      option("--package=<file>", "/PACKAGE=<file>",
             "install the package <file> instead of downloading one (a signed release "
             "needs <file>.release and <file>.release.sig beside it)") +
      option("--allow-downgrade", nullptr,
                "install even when a newer version is installed, or the release is older than this installer") +
      option("--launch", "/LAUNCH", "start the product after an unattended install") +
      option("--no-statistics", "/NOSTATS", "send no statistics event in this run") +
      option("--help", "/?", "show this text");
  if (windows_switches) {
    text += "Switches may be given in any case; /SUPPRESSMSGBOXES, /SP- and /NORESTART are\n"
            "accepted and change nothing.\n";
  }
  return text +
         "\nExit codes:\n"
         "  0 installed\n"
         "  1 an argument was not understood, or no display without --silent\n"
         "  2 no usable package could be downloaded\n"
         "  3 the package could not be installed\n"
         "  4 another installer is running (unattended)\n"
         "  5 not enough disk space\n"
         "  6 cancelled: the window was closed, or the installer was stopped, before the "
         "installation finished\n"
         "  7 a newer version is installed (see --allow-downgrade)\n"
         "  8 the package or its release manifest arrived and was refused (signature, product,\n"
         "    platform, expiry, version or digest)\n";
}

std::string WindowsSwitchRefusal(const std::wstring& argument) {
  const std::wstring name = SwitchName(argument);
  const char* instead = "an option that --help lists";
  if (name == L"/S" || name == L"/VERYSILENT") instead = "--silent";
  else if (name == L"/SILENT") instead = "--silent-with-progress";
  else if (name == L"/D=") instead = "--dir=<folder>";
  else if (name == L"/LOG=") instead = "--log=<file>";
  else if (name == L"/PACKAGE=") instead = "--package=<file>";
  else if (name == L"/LAUNCH") instead = "--launch";
  else if (name == L"/NOSTATS") instead = "--no-statistics";
  else if (name == L"/?") instead = "--help";
  else if (name == L"/SUPPRESSMSGBOXES" || name == L"/SP-" || name == L"/NORESTART") {
    instead = "nothing: an unattended run asks nothing";
  }
  return "a Windows switch is not understood here: " + WideToUtf8(argument) + " (use " + instead +
         ")";
}

std::string UnknownArgumentRefusal(const std::wstring& argument, bool windows_switches) {
  const std::string text = WideToUtf8(argument);
  if (windows_switches && SwitchName(argument) == L"/D=" && !Unquoted(argument.substr(3)).empty()) {
    return "/D= takes the rest of the line, so it must come last: " + text;
  }
  if (!argument.empty() && argument.back() == L'=') return "an argument without its value: " + text;
  return "unknown argument: " + text;
}
