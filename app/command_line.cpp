#include "app/command_line.h"

#include "sys/path.h"
#include "sys/text.h"

namespace {

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, std::wstring(prefix).size(), prefix) == 0;
}

std::wstring AbsoluteFolder(const std::wstring& folder) {
  std::wstring result = AbsolutePath(folder);
  if (!result.empty() && !EndsInPathSeparator(result)) result += kPathSeparator;
  return result;
}

// "/S", "/D=/opt/x", "/?": a '/' and a name without another '/' up to an
// '='. A path such as "/opt/x" is not a switch.
bool LooksLikeWindowsSwitch(const std::wstring& arg) {
  if (arg.size() < 2 || arg[0] != L'/') return false;
  const std::wstring name = arg.substr(1, arg.find(L'=') == std::wstring::npos ? std::wstring::npos
                                                                                : arg.find(L'=') - 1);
  return !name.empty() && name.find(L'/') == std::wstring::npos;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::wstring>& args, bool windows_switches) {
  CommandLine result;
  for (const std::wstring& arg : args) {
    std::wstring folder;
    bool names_folder = false;
    if (arg == L"--silent" || (windows_switches && arg == L"/S")) {
      result.silent = true;
      continue;
    }
    if (arg == L"--help" || (windows_switches && arg == L"/?")) {
      result.help = true;
      continue;
    }
    std::wstring log;
    if (StartsWith(arg, L"--log=")) {
      log = arg.substr(6);
    } else if (windows_switches && StartsWith(arg, L"/LOG=")) {
      log = arg.substr(5);
    }
    if (!log.empty()) {
      result.logFile = AbsolutePath(log);
      continue;
    }
    if (arg == L"--allow-downgrade") {
      result.allowDowngrade = true;
      continue;
    }
    std::wstring package;
    if (StartsWith(arg, L"--package=")) {
      package = arg.substr(10);
    } else if (windows_switches && StartsWith(arg, L"/PACKAGE=")) {
      package = arg.substr(9);
    }
    if (!package.empty()) {
      result.packageFile = AbsolutePath(package);
      continue;
    }
    if (!windows_switches && LooksLikeWindowsSwitch(arg)) {
      result.windowsSwitches.push_back(arg);
      continue;
    }
    if (StartsWith(arg, L"--dir=")) {
      folder = arg.substr(6);
      names_folder = true;
    } else if (windows_switches && StartsWith(arg, L"/D=")) {
      folder = arg.substr(3);
      names_folder = true;
    }
    if (names_folder && !folder.empty()) {
      result.installDir = AbsoluteFolder(folder);
    } else {
      result.unknown.push_back(arg);
    }
  }
  return result;
}

std::pair<std::wstring, std::wstring> SplitFolderSwitch(const std::wstring& command_line) {
  std::size_t at = command_line.rfind(L" /D=");
  if (at == std::wstring::npos) return {command_line, std::wstring()};
  std::wstring folder = command_line.substr(at + 4);
  while (!folder.empty() && (folder.back() == L' ' || folder.back() == L'\t')) folder.pop_back();
  return {command_line.substr(0, at), folder};
}

std::string CommandLineUsage() {
  return "options: --silent (Windows also /S), --dir=<folder> (Windows also /D=<folder>, "
         "given last), --log=<file> (Windows also /LOG=<file>), --package=<file> (Windows also "
         "/PACKAGE=<file>), --allow-downgrade, --help (Windows also /?)";
}

std::string CommandLineHelp(const std::string& program, bool windows_switches) {
  // Not in columns: a message box shows it in a proportional font.
  auto option = [windows_switches](const char* name, const char* windows, const char* meaning) {
    std::string line = std::string("  ") + name;
    if (windows_switches) line += std::string(" or ") + windows;
    return line + "\n      " + meaning + "\n";
  };
  return "Usage: " + program + " [options]\n"
         "Without options the installer shows its window.\n\n" +
         option("--silent", "/S", "install without a window") +
         option("--dir=<folder>", "/D=<folder> (last: it takes the rest of the line)",
                "the install folder itself; with the window, the folder it proposes") +
         option("--log=<file>", "/LOG=<file>", "write the support log to <file> as well") +
         option("--package=<file>", "/PACKAGE=<file>",
                "install the package <file> instead of downloading one (a signed release "
                "needs <file>.release and <file>.release.sig beside it)") +
         "  --allow-downgrade\n      install even when a newer version is installed\n" +
         option("--help", "/?", "show this text") +
         "\nExit codes:\n"
         "  0 installed\n"
         "  1 an argument was not understood, or no display without --silent\n"
         "  2 no usable package could be downloaded\n"
         "  3 the package could not be installed\n"
         "  4 another installer is running (--silent)\n"
         "  5 not enough disk space\n"
         "  6 cancelled: the window was closed before the installation finished\n"
         "  7 a newer version is installed (see --allow-downgrade)\n";
}

std::string WindowsSwitchRefusal(const std::wstring& argument) {
  const char* instead = "an option that --help lists";
  if (argument == L"/S") instead = "--silent";
  else if (StartsWith(argument, L"/D=")) instead = "--dir=<folder>";
  else if (StartsWith(argument, L"/LOG=")) instead = "--log=<file>";
  else if (StartsWith(argument, L"/PACKAGE=")) instead = "--package=<file>";
  else if (argument == L"/?") instead = "--help";
  return "a Windows switch is not understood here: " + WideToUtf8(argument) + " (use " + instead +
         ")";
}
