// The whole installation with the real steps and the demo package, the
// download replaced by a copy: files, uninstall entry, install record,
// shortcuts, the product started in its folder, then the demo uninstaller.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "demo/demo_identity.h"
#include "install/files/locked_files.h"
#include "install/install_job.h"
#include "install/package/package_folder.h"
#include "install/registration/post_install.h"
#include "install/registration/previous_install.h"
#include "install/registration/registration.h"
#include "install/registration/shortcuts.h"
#include "product/install_folder.h"
#include "product/install_log.h"
#include "product/profile.h"
#include "sys/files.h"
#include "sys/os.h"
#include "sys/path.h"
#include "sys/registry.h"
#include "sys/text.h"
#include "tests/install/process_helpers.h"
#include "tests/test_environment.h"

namespace {

class CopyFetcher : public PackageFetcher {
 public:
  explicit CopyFetcher(std::wstring source) : source_(std::move(source)) {}
  FetchResult Fetch(const std::string&, const std::wstring& target, const FetchProgress&,
                    const DownloadWritten&) override {
    RemoveFile(target);
    if (auto bytes = ReadFileBytes(source_)) WriteFileBytes(target, *bytes);
    return FetchResult::kFetched;
  }
  FetchResult FetchBeside(const std::string&, const std::string&, std::string&) override {
    return FetchResult::kUnreachable;
  }

 private:
  std::wstring source_;
};

class NullStats : public StatReporter {
 public:
  void Send(const InstallContext&, const char* event) override { events.push_back(event); }
  std::vector<std::string> events;
};

class QuietSink : public InstallReportSink {
 public:
  void ShowProgress(double value) override { percents.push_back(static_cast<int>(value)); }
  void ShowFinishPage() override {}
  void MarkInstallFinished() override { finished = true; }
  void ShowInstallFailed(const InstallFailure&) override {}
  std::vector<int> percents;
  bool finished = false;
};

// The demo uninstaller's switch for removing without asking.
const std::wstring kSilentSwitch = Utf8ToWide(kUninstallerSilentSwitchA);

std::string WaitForFile(const std::wstring& path, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    if (auto text = ReadFileBytes(path)) {
      if (!text->empty() && text->back() == '\n') return *text;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {};
}

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* package = std::getenv("INSTALLER_DEMO_PACKAGE");
    if (!package) GTEST_SKIP() << "INSTALLER_DEMO_PACKAGE is not set (run through ctest)";
    package_ = Utf8ToWide(package);
    tmp_ = temp_.path() + L"tmp" + kPathSeparator;
    CreateSingleDirectory(tmp_);
    envTmpdir_ = std::make_unique<ScopedEnv>("TMPDIR", WideToUtf8(tmp_));
    envTmp_ = std::make_unique<ScopedEnv>("TMP", WideToUtf8(tmp_));
    context_.installDir = temp_.path() + L"Program Files" + kPathSeparator + kProductFolder +
                          kPathSeparator;
    ASSERT_TRUE(CreateDirectoryTree(context_.installDir));
    context_.osBits = QueryOsBitness();
    context_.setupName = "tazel_12_abc";
    context_.appId = "tazel";
    context_.osName = QueryOsName();
    ASSERT_TRUE(CreateDirectoryTree(QueryDesktopFolder() + kPathSeparator));
  }

  InstallOutcome Install() {
    CopyFetcher fetcher(package_);
    InstallJobServices services;
    services.fetcher = &fetcher;
    services.stats = &stats_;
    services.steps = InstallSteps::Real([] { return std::string("2024-05-06 07:08:09 012"); });
    folder_ = PackageFolder::Create(tmp_, kProductFolder);
    if (folder_) services.packagePath = folder_->packagePath();
    return RunInstallJob(context_, sink_, services);
  }

  ScopedTempDir temp_;
  std::wstring package_, tmp_;
  std::unique_ptr<ScopedEnv> envTmpdir_, envTmp_;
  std::unique_ptr<PackageFolder> folder_;
  InstallContext context_;
  NullStats stats_;
  QuietSink sink_;
};

TEST_F(EndToEndTest, InstallsStartsAndUninstalls) {
  ASSERT_EQ(Install(), InstallOutcome::kSucceeded);
  EXPECT_EQ(stats_.events, std::vector<std::string>{"succeed"});
  EXPECT_EQ(sink_.percents, (std::vector<int>{50, 61, 72, 83, 96, 97}));
  EXPECT_TRUE(sink_.finished);
  const std::wstring& dir = context_.installDir;
  EXPECT_GT(QueryFileSize(dir + kMainExe), 0);
  EXPECT_GT(QueryFileSize(dir + kUninstallerExe), 0);
  EXPECT_EQ(QueryFileSize(dir + L"data" + kPathSeparator + L"empty.dat"), 0);
  ASSERT_TRUE(folder_);
  EXPECT_FALSE(PathExists(folder_->packagePath()));
  EXPECT_EQ(ReadRegistryText(RegistryHive::kCurrentUser, UninstallKeyPath(), "UninstallString"),
            "\"" + WideToCp936(dir) + kUninstallerExeA + "\"");
  std::string record = ReadFileBytes(dir + L"main.ini").value_or("");
  EXPECT_NE(record.find("setup=tazel_12_abc"), std::string::npos) << record;
  ShortcutPlan plan = PlanShortcuts(context_);
  EXPECT_TRUE(PathExists(plan.desktopShortcut));
  EXPECT_TRUE(PathExists(plan.uninstallShortcut));

  if (DesktopShellPresent()) {
    // The product was started once, in its folder, as the user the test
    // (the installer) runs as and with no other rights: the record names
    // the user and whether it runs elevated, which it may only be when the
    // test itself is (root here, with nobody to hand the product to).
    std::string runs = WaitForFile(dir + L"demo_runs.log", 10);
    std::string folder = WideToUtf8(dir.substr(0, dir.size() - 1));
    EXPECT_EQ(runs.substr(0, runs.find(" exe=")),
              "ran user=" + DescribeCurrentUser() + " elevated=" + (IsElevated() ? "1" : "0") +
                  " cwd=" + folder);
    EXPECT_EQ(std::count(runs.begin(), runs.end(), '\n'), 1) << runs;
  } else {
    // Without a desktop shell (Wine) the product is not started at all,
    // rather than started with the installer's rights; the install still
    // ends on the finish page.
    EXPECT_FALSE(LaunchAsDesktopUser(dir + kMainExe, dir));
    EXPECT_FALSE(PathExists(dir + L"demo_runs.log"));
  }

  // The uninstaller removes what the installation made.
  ASSERT_TRUE(RunProgram(dir + kUninstallerExe, temp_.path(), true, kSilentSwitch));
  EXPECT_FALSE(PathExists(dir + L"main.ini"));
  EXPECT_FALSE(PathExists(dir + kMainExe));
  EXPECT_FALSE(PathExists(plan.desktopShortcut));
  EXPECT_FALSE(PathExists(plan.startMenuShortcut));
  EXPECT_EQ(ReadRegistryText(RegistryHive::kCurrentUser, UninstallKeyPath(), "DisplayName"), "");
}

// Every file and folder below `root`, as relative UTF-8 paths.
std::set<std::string> TreeOf(const std::wstring& root) {
  namespace fs = std::filesystem;
  std::set<std::string> entries;
  std::error_code ec;
  fs::path base = fs::u8path(WideToUtf8(root));
  for (fs::recursive_directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
    entries.insert(fs::relative(it->path(), base).u8string());
  }
  return entries;
}

// In a home of its own: after the uninstaller has run, the home is as it
// was before the installation (the machine id was there already), and the
// files moved aside and the support log are gone too.
TEST_F(EndToEndTest, UninstallerAsksThenLeavesNothingButTheMachineId) {
  ScopedUserEnvironment user;
  const std::wstring home = user.home();
  ASSERT_TRUE(CreateDirectoryTree(QueryDesktopFolder() + kPathSeparator));
  ASSERT_TRUE(CreateDirectoryTree(QueryLocalAppDataDirectory()));
  const std::string machine_id = "0123456789abcdef0123456789abcdef";
  ASSERT_TRUE(WriteRegistryText(RegistryHive::kCurrentUser, kMakerKey, "mn", machine_id));
  const std::set<std::string> before = TreeOf(home);

  ASSERT_EQ(Install(), InstallOutcome::kSucceeded);
  const std::wstring& dir = context_.installDir;
  ShortcutPlan plan = PlanShortcuts(context_);
  const std::vector<std::wstring> icons = ProductIconPaths();
  for (const std::wstring& icon : icons) EXPECT_TRUE(PathExists(icon)) << WideToUtf8(icon);
  const std::wstring aside = QueryTempDirectory() + L"1.2345677.del";  // as an install leaves it
  ASSERT_TRUE(WriteFileBytes(aside, "in use once"));
  ASSERT_TRUE(WriteFileBytes(InstallLogPath(), "a run\n"));
  if (DesktopShellPresent()) WaitForFile(dir + L"demo_runs.log", 10);

  if (UninstallerDeclinesUnasked()) {
    // Nobody to ask (no display, no terminal): nothing is removed.
    EXPECT_FALSE(RunProgram(dir + kUninstallerExe, temp_.path(), true));
    EXPECT_TRUE(PathExists(dir + L"main.ini"));
    EXPECT_TRUE(PathExists(plan.startMenuShortcut));
  }

  ASSERT_TRUE(RunProgram(dir + kUninstallerExe, temp_.path(), true, kSilentSwitch));
  EXPECT_FALSE(PathExists(dir));
  std::vector<std::wstring> removed = {plan.desktopShortcut, plan.startMenuShortcut,
                                       plan.uninstallShortcut, aside, InstallLogPath()};
  removed.insert(removed.end(), icons.begin(), icons.end());
  for (const std::wstring& gone : removed) {
    if (!gone.empty()) {
      EXPECT_FALSE(PathExists(gone)) << WideToUtf8(gone);
    }
  }
  EXPECT_EQ(ReadRegistryText(RegistryHive::kCurrentUser, UninstallKeyPath(), "DisplayName"), "");
  EXPECT_FALSE(ReadRegistryDword(RegistryHive::kCurrentUser, UninstallKeyPath(), "NoModify"));
  EXPECT_EQ(ReadRegistryText(RegistryHive::kCurrentUser, kMakerKey, "mn"), machine_id);
  // On Windows the running uninstaller cannot delete itself: it goes aside
  // into the temporary folder until the next restart, and only it may stay.
  std::set<std::string> after = TreeOf(home);
  int self_aside = 0;
  for (auto it = after.begin(); it != after.end();) {
    std::wstring path = home + Utf8ToWide(*it);
    if (DirectoryPart(path) == QueryTempDirectory() && IsAsideName(FileNamePart(path))) {
      ++self_aside;
      it = after.erase(it);
    } else {
      ++it;
    }
  }
  EXPECT_LE(self_aside, 1);
  EXPECT_EQ(after, before);
}

TEST_F(EndToEndTest, RunningProductOfAnEarlierInstallIsReplaced) {
  ASSERT_EQ(Install(), InstallOutcome::kSucceeded);
  const std::wstring& dir = context_.installDir;
  if (DesktopShellPresent()) WaitForFile(dir + L"demo_runs.log", 10);
  // Start the installed product and keep it running while installing again.
  ScopedEnv hold("TAZEL_DEMO_HOLD_MS", "2000");
  ScopedEnv log("TAZEL_DEMO_LOG", WideToUtf8(temp_.path() + L"held.log"));
  ASSERT_TRUE(RunProgram(dir + kMainExe, dir, false));
  ASSERT_FALSE(WaitForFile(temp_.path() + L"held.log", 10).empty());
  ASSERT_TRUE(WriteFileBytes(dir + L"readme.txt", "changed by the user"));
  EXPECT_EQ(Install(), InstallOutcome::kSucceeded);
  EXPECT_GT(QueryFileSize(dir + kMainExe), 0);
  EXPECT_EQ(ReadFileBytes(dir + L"readme.txt").value_or(""), "Demo product of the installer.\n");
}

// A second run finds the first one's folder through the uninstall entry and
// installs over it, the product of the first run still running.
TEST_F(EndToEndTest, ReinstallGoesOverThePreviousFolderWhileTheProductRuns) {
  ASSERT_EQ(Install(), InstallOutcome::kSucceeded);
  const std::wstring first = context_.installDir;
  EXPECT_EQ(PreviousInstallDir(), first);
  if (DesktopShellPresent()) WaitForFile(first + L"demo_runs.log", 10);
  ScopedEnv hold("TAZEL_DEMO_HOLD_MS", "2000");
  ScopedEnv log("TAZEL_DEMO_LOG", WideToUtf8(temp_.path() + L"held.log"));
  ASSERT_TRUE(RunProgram(first + kMainExe, first, false));
  ASSERT_FALSE(WaitForFile(temp_.path() + L"held.log", 10).empty());

  const std::wstring fallback = temp_.path() + L"default" + kPathSeparator;
  context_.installDir = InitialInstallDir(L"", PreviousInstallDir(), fallback);
  EXPECT_EQ(context_.installDir, first);
  EXPECT_EQ(Install(), InstallOutcome::kSucceeded);
  EXPECT_GT(QueryFileSize(first + kMainExe), 1000);
  EXPECT_FALSE(PathExists(fallback));
  EXPECT_EQ(Cp936ToWide(ReadRegistryText(RegistryHive::kCurrentUser, UninstallKeyPath(),
                                         "InstallLocation")),
            first);

  // An entry from before InstallLocation existed still leads there.
  WriteRegistryText(RegistryHive::kCurrentUser, UninstallKeyPath(), "InstallLocation", "");
  EXPECT_EQ(PreviousInstallDir(), first);
}

TEST_F(EndToEndTest, InterruptedExtractionIsRepairedByTheNextRun) {
  ASSERT_EQ(Install(), InstallOutcome::kSucceeded);
  const std::wstring& dir = context_.installDir;
  // What a run killed during extraction leaves: a truncated program, a
  // missing file, an empty leftover, no record of the rest.
  if (DesktopShellPresent()) WaitForFile(dir + L"demo_runs.log", 10);
  RemoveFile(dir + kMainExe);  // it may still be running: replace, not overwrite
  ASSERT_TRUE(WriteFileBytes(dir + kMainExe, "trunc"));
  RemoveFile(dir + L"readme.txt");
  RemoveFile(dir + L"main.ini");
  EXPECT_EQ(Install(), InstallOutcome::kSucceeded);
  EXPECT_EQ(ReadFileBytes(dir + kMainExe).value_or("").size(),
            static_cast<std::size_t>(QueryFileSize(dir + kMainExe)));
  EXPECT_GT(QueryFileSize(dir + kMainExe), 1000);
  EXPECT_TRUE(PathExists(dir + L"readme.txt"));
  EXPECT_TRUE(PathExists(dir + L"main.ini"));
}

}  // namespace

// What the user keeps in the install folder, and links in it to folders
// outside (a symbolic link on Linux, a junction on Windows, even where a
// folder of the package was), outlive the uninstaller; nothing outside is
// touched through them.
TEST_F(EndToEndTest, UninstallerLeavesTheUsersFilesAndNeverGoesThroughALink) {
  ASSERT_EQ(Install(), InstallOutcome::kSucceeded);
  const std::wstring& dir = context_.installDir;
  const std::wstring sep = kPathSeparator;
  const std::wstring outside = temp_.path() + L"outside" + sep;
  ASSERT_TRUE(CreateDirectoryTree(outside + L"deep" + sep));
  ASSERT_TRUE(WriteFileBytes(outside + L"deep" + sep + L"keep.txt", "outside"));
  ASSERT_TRUE(WriteFileBytes(outside + L"empty.dat", "outside too"));
  ASSERT_TRUE(CreateDirectoryTree(dir + L"thesis" + sep));
  ASSERT_TRUE(WriteFileBytes(dir + L"thesis" + sep + L"chapter1.txt", "mine"));
  // The package's folder "data" replaced by a link to a folder that holds
  // a file of the same name as the package's.
  RemoveFile(dir + L"data" + sep + L"empty.dat");
  std::filesystem::remove(std::filesystem::u8path(WideToUtf8(dir + L"data")));
  const bool linked = MakeFolderLink(dir + L"shared", outside) && MakeFolderLink(dir + L"data", outside);

  RunProgram(dir + kUninstallerExe, temp_.path(), true, kSilentSwitch);  // 2 when a link stays
  EXPECT_FALSE(PathExists(dir + L"main.ini"));
  EXPECT_FALSE(PathExists(dir + kMainExe));
  EXPECT_EQ(ReadFileBytes(dir + L"thesis" + sep + L"chapter1.txt").value_or(""), "mine");
  EXPECT_EQ(ReadFileBytes(outside + L"deep" + sep + L"keep.txt").value_or(""), "outside");
  EXPECT_EQ(ReadFileBytes(outside + L"empty.dat").value_or(""), "outside too");
  if (!linked) GTEST_SKIP() << "this system makes no folder links";
  EXPECT_TRUE(PathExists(dir + L"shared"));  // the links themselves stay
  EXPECT_TRUE(PathExists(dir + L"data"));
}
