#include "app/command_line.h"

#include "sys/path.h"
#include "sys/text.h"

namespace {

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, std::wstring(prefix).size(), prefix) == 0;
}

std::wstring AbsoluteFolder(const std::wstring& folder) {
  std::wstring result = AbsolutePath(folder);
  if (!result.empty() && result.back() != L'/' && result.back() != L'\\') result += kPathSeparator;
  return result;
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
         "given last)";
}
