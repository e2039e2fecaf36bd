#include "app/command_line.h"

#include <gtest/gtest.h>

#include "sys/path.h"
#include "sys/text.h"
#include "tests/test_environment.h"

namespace {

TEST(CommandLineTest, SwitchesAndFolders) {
  ScopedTempDir temp;
  const std::wstring sep = kPathSeparator;
  const std::wstring folder = temp.path() + L"My Apps";
  const std::wstring log = temp.path() + L"run.log";
  using Words = std::vector<std::wstring>;
  struct Case {
    Words args;
    bool windows;
    bool silent;
    std::wstring dir;
    Words unknown;
    bool help = false;
    std::wstring log;
    Words refused;  // Windows switches where they are not taken
  } cases[] = {
      {{}, false, false, L"", {}},
      {{L"--silent"}, false, true, L"", {}},
      {{L"--silent", L"--dir=" + folder}, false, true, folder + sep, {}},
      {{L"--dir=" + folder + sep}, false, false, folder + sep, {}},
      {{L"/S", L"/D=" + folder}, true, true, folder + sep, {}},
      // On Windows the switches come in any case; a folder switch without a
      // folder, or a long option misspelt, is not understood.
      {{L"/s", L"/d=" + folder}, true, true, folder + sep, {}},
      {{L"/S", L"--dir=", L"--silently", L"/D="}, true, true, L"", {L"--dir=", L"--silently", L"/D="}},
      // A quoted /D= folder is unquoted; one that swallowed a further
      // switch (not given last) is refused rather than installed into
      // "X /S".
      {{L"/S", L"/D=\"" + folder + L"\""}, true, true, folder + sep, {}},
      {{L"/D=" + folder + L" /S"}, true, false, L"", {L"/D=" + folder + L" /S"}},
      {{L"/D=" + folder + L" /Stuff"}, true, false, folder + L" /Stuff" + sep, {}},
      // Help, on both platforms; /? on Windows only.
      {{L"--help"}, false, false, L"", {}, true},
      {{L"/S", L"/?"}, true, true, L"", {}, true},
      // The log, both forms on Windows; an empty one names nothing.
      {{L"--log=" + log}, false, false, L"", {}, false, log},
      {{L"/LOG=" + log, L"/S"}, true, true, L"", {}, false, log},
      {{L"--log="}, false, false, L"", {L"--log="}},
      // Elsewhere the Windows forms are refused, not taken for unknown
      // words (which the window would ignore); a path is not a switch.
      {{L"/S", L"/D=/opt/x y", L"/?", L"/LOG=" + log}, false, false, L"", {}, false, L"",
       {L"/S", L"/D=/opt/x y", L"/?", L"/LOG=" + log}},
      {{L"/opt/tazel", L"/", L"--silent"}, false, true, L"", {L"/opt/tazel", L"/"}},
  };
  for (const Case& c : cases) {
    CommandLine parsed = ParseCommandLine(c.args, c.windows);
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(parsed.silent, c.silent);
    EXPECT_EQ(parsed.installDir, c.dir);
    EXPECT_EQ(parsed.unknown, c.unknown);
    EXPECT_EQ(parsed.help, c.help);
    EXPECT_EQ(parsed.logFile, c.log);
    EXPECT_EQ(parsed.windowsSwitches, c.refused);
  }
  // The package on disk and the downgrade: both forms of the package on
  // Windows, the Windows one refused elsewhere; an empty one names nothing.
  const std::wstring package = temp.path() + L"tazel 2.zip";
  const struct {
    Words args;
    bool windows;
    std::wstring package;
    bool downgrade;
    Words unknown;
    Words refused;
  } packages[] = {
      {{L"--package=" + package, L"--allow-downgrade"}, false, package, true, {}, {}},
      {{L"/PACKAGE=" + package, L"/S"}, true, package, false, {}, {}},
      {{L"/PACKAGE=" + package}, false, L"", false, {}, {L"/PACKAGE=" + package}},
      {{L"--package=", L"--allow-downgrade=yes"}, false, L"", false,
       {L"--package=", L"--allow-downgrade=yes"}, {}},
  };
  for (const auto& c : packages) {
    CommandLine parsed = ParseCommandLine(c.args, c.windows);
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(parsed.packageFile, c.package);
    EXPECT_EQ(parsed.allowDowngrade, c.downgrade);
    EXPECT_EQ(parsed.unknown, c.unknown);
    EXPECT_EQ(parsed.windowsSwitches, c.refused);
  }
  // Every mode and flag switch, in both cases on Windows; the long forms
  // on both platforms, and exactly as written.
  const struct {
    Words args;
    bool windows;
    bool silent, progress, launch, noStatistics, quietBoxes;
    Words unknown;
  } flags[] = {
      {{L"--silent-with-progress", L"--launch", L"--no-statistics"}, false, false, true, true, true, false, {}},
      {{L"--silent-with-progress", L"--launch", L"--no-statistics"}, true, false, true, true, true, false, {}},
      {{L"/VERYSILENT", L"/SUPPRESSMSGBOXES", L"/SP-", L"/NORESTART"}, true, true, false, false, false, true, {}},
      {{L"/verysilent", L"/suppressmsgboxes", L"/sp-", L"/norestart"}, true, true, false, false, false, true, {}},
      {{L"/SILENT", L"/LAUNCH", L"/NOSTATS"}, true, false, true, true, true, false, {}},
      {{L"/Silent", L"/launch", L"/nostats"}, true, false, true, true, true, false, {}},
      // Silent without a window wins over the progress window.
      {{L"/SILENT", L"/VERYSILENT"}, true, true, true, false, false, false, {}},
      // Long options are exact; a flag with a value is not a flag.
      {{L"--Silent", L"--LAUNCH", L"--launch=yes", L"--no-statistics=1", L"/SP"}, true, false, false,
       false, false, false, {L"--Silent", L"--LAUNCH", L"--launch=yes", L"--no-statistics=1", L"/SP"}},
      {{L"-S", L"silent", L""}, true, false, false, false, false, false, {L"-S", L"silent", L""}},
  };
  for (const auto& c : flags) {
    CommandLine parsed = ParseCommandLine(c.args, c.windows);
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(parsed.silent, c.silent);
    EXPECT_EQ(parsed.withProgress, c.progress);
    EXPECT_EQ(parsed.Unattended(), c.silent || c.progress);
    EXPECT_EQ(parsed.launch, c.launch);
    EXPECT_EQ(parsed.noStatistics, c.noStatistics);
    EXPECT_EQ(parsed.suppressMessageBoxes, c.quietBoxes);
    EXPECT_EQ(parsed.unknown, c.unknown);
    EXPECT_TRUE(parsed.windowsSwitches.empty());
  }
  // Elsewhere every Windows form is refused, whatever its case.
  const Words windows_forms = {L"/VERYSILENT", L"/silent", L"/SUPPRESSMSGBOXES", L"/SP-",
                               L"/NORESTART", L"/launch", L"/NOSTATS", L"/d=/opt/x"};
  CommandLine refused = ParseCommandLine(windows_forms, false);
  EXPECT_EQ(refused.windowsSwitches, windows_forms);
  EXPECT_FALSE(refused.Unattended() || refused.launch || refused.noStatistics);

  // A relative folder or log file is taken from the current folder.
  CommandLine relative = ParseCommandLine({L"--dir=sub", L"--log=x.log", L"--package=p.zip"}, false);
  EXPECT_TRUE(IsAbsolutePath(relative.installDir));
  EXPECT_EQ(relative.installDir.substr(relative.installDir.size() - 4), L"sub" + sep);
  EXPECT_TRUE(IsAbsolutePath(relative.logFile));
  EXPECT_EQ(relative.logFile.substr(relative.logFile.size() - 6), sep + L"x.log");
  EXPECT_TRUE(IsAbsolutePath(relative.packageFile));
  EXPECT_EQ(relative.packageFile.substr(relative.packageFile.size() - 6), sep + L"p.zip");
}

TEST(CommandLineTest, FolderSwitchTakesTheRestOfTheLine) {
  using Split = std::pair<std::wstring, std::wstring>;
  EXPECT_EQ(SplitFolderSwitch(L"setup.exe /S /D=C:\\Program Files\\Tazel  "),
            Split(L"setup.exe /S", L"C:\\Program Files\\Tazel"));
  EXPECT_EQ(SplitFolderSwitch(L"\"C:\\a b\\setup.exe\" /S"), Split(L"\"C:\\a b\\setup.exe\" /S", L""));
  EXPECT_EQ(SplitFolderSwitch(L"setup.exe /D=C:\\x /D=D:\\y z"), Split(L"setup.exe /D=C:\\x", L"D:\\y z"));
  // In any case; quoted as a value or as a whole argument (the quotes of
  // the value go later, with the switch).
  EXPECT_EQ(SplitFolderSwitch(L"setup.exe /s /d=C:\\Tools\\X"), Split(L"setup.exe /s", L"C:\\Tools\\X"));
  EXPECT_EQ(SplitFolderSwitch(L"setup.exe /S /D=\"C:\\Quoted Dir\" "),
            Split(L"setup.exe /S", L"\"C:\\Quoted Dir\""));
  EXPECT_EQ(SplitFolderSwitch(L"setup.exe /S \"/D=C:\\Quoted Dir\""),
            Split(L"setup.exe /S", L"C:\\Quoted Dir"));
  // Inside another argument it starts nothing.
  EXPECT_EQ(SplitFolderSwitch(L"setup.exe /LOG=C:\\a/D=b"), Split(L"setup.exe /LOG=C:\\a/D=b", L""));
}

// Each refused switch names the option to use instead.
TEST(CommandLineTest, RefusalsNameTheOptionToUse) {
  const struct {
    const wchar_t* arg;
    const char* hint;
  } cases[] = {
      {L"/S", "(use --silent)"},
      {L"/D=/opt/x", "(use --dir=<folder>)"},
      {L"/LOG=/tmp/x.log", "(use --log=<file>)"},
      {L"/PACKAGE=/tmp/p.zip", "(use --package=<file>)"},
      {L"/?", "(use --help)"},
      {L"/verysilent", "(use --silent)"},
      {L"/SILENT", "(use --silent-with-progress)"},
      {L"/Launch", "(use --launch)"},
      {L"/NOSTATS", "(use --no-statistics)"},
      {L"/SP-", "(use nothing: an unattended run asks nothing)"},
      {L"/X", "(use an option that --help lists)"},
  };
  for (const auto& c : cases) {
    const std::string text = WindowsSwitchRefusal(c.arg);
    EXPECT_NE(text.find(WideToUtf8(c.arg)), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - std::string(c.hint).size()), c.hint) << text;
  }
}

// The refusal says what is wrong when that can be told.
TEST(CommandLineTest, UnknownArgumentsSayWhatIsWrong) {
  EXPECT_EQ(UnknownArgumentRefusal(L"--colour=blue", false), "unknown argument: --colour=blue");
  EXPECT_EQ(UnknownArgumentRefusal(L"--dir=", false), "an argument without its value: --dir=");
  EXPECT_EQ(UnknownArgumentRefusal(L"/D=C:\\X /S", true),
            "/D= takes the rest of the line, so it must come last: /D=C:\\X /S");
  EXPECT_EQ(UnknownArgumentRefusal(L"/D=", true), "an argument without its value: /D=");
}

// The usage lists the forms the platform takes, and the exit codes.
TEST(CommandLineTest, HelpShowsThePlatformsForms) {
  const std::string linux_help = CommandLineHelp("tazel_setup", false);
  const std::string windows_help = CommandLineHelp("tazel_setup.exe", true);
  EXPECT_EQ(linux_help.rfind("Usage: tazel_setup [options]\n", 0), 0u) << linux_help;
  for (const char* option : {"--silent", "--silent-with-progress", "--dir=<folder>", "--log=<file>",
                             "--package=<file>", "--allow-downgrade", "--launch", "--no-statistics",
                             "--help"}) {
    EXPECT_NE(linux_help.find(option), std::string::npos) << option;
    EXPECT_NE(windows_help.find(option), std::string::npos) << option;
  }
  for (const char* windows : {"/S", "/VERYSILENT", "/SILENT", "/D=<folder>", "/LOG=<file>",
                              "/PACKAGE=<file>", "/LAUNCH", "/NOSTATS", "/SUPPRESSMSGBOXES", "/?"}) {
    EXPECT_EQ(linux_help.find(windows), std::string::npos) << windows;
    EXPECT_NE(windows_help.find(windows), std::string::npos) << windows;
  }
  for (const char* code : {"  0 ", "  1 ", "  2 ", "  3 ", "  4 ", "  5 ", "  6 ", "  7 "}) {
    EXPECT_NE(linux_help.find(code), std::string::npos) << code;
  }
}

}  // namespace
