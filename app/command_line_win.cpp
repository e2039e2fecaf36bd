#include <windows.h>
#include <shellapi.h>

#include "app/command_line.h"

const bool kWindowsSwitchesAccepted = true;

CommandLine ReadProcessCommandLine(int, char**) {
  // The folder of /D= is taken verbatim before the rest is split, so that
  // its spaces need no quotes.
  const std::wstring whole = GetCommandLineW();
  auto [head, folder] = SplitFolderSwitch(whole);
  std::vector<std::wstring> args;
  int count = 0;
  if (wchar_t** argv = CommandLineToArgvW(head.c_str(), &count)) {
    for (int i = 1; i < count; ++i) args.emplace_back(argv[i]);
    LocalFree(argv);
  }
  if (head.size() < whole.size()) args.push_back(L"/D=" + folder);
  return ParseCommandLine(args, kWindowsSwitchesAccepted);
}
