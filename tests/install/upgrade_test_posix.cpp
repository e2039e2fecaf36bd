// Faults for real: a full file system (a small tmpfs in a mount namespace
// of the test's own) and an installer process killed with SIGKILL in the
// middle of its extraction or commit.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "install/files/file_steps.h"
#include "sys/files.h"
#include "sys/path.h"
#include "sys/text.h"
#include "tests/install/upgrade_fixture.h"
#include "tests/test_environment.h"

namespace {

std::string Noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string data(size, '\0');
  for (char& c : data) c = static_cast<char>(random());
  return data;
}

// A tmpfs of its own with `options` at `folder`, in a mount namespace of
// the test process's own so nothing outside sees it; false when the test
// may not (not root).
bool MountSmallVolume(const std::wstring& folder, const char* options) {
  static const bool privateNamespace =
      ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  if (!privateNamespace) return false;
  CreateSingleDirectory(folder);
  return ::mount("tmpfs", WideToUtf8(folder).c_str(), "tmpfs", 0, options) == 0;
}

struct Unmount {
  std::string folder;
  ~Unmount() { ::umount2(folder.c_str(), MNT_DETACH); }
};

TEST(UpgradePosixTest, FullDiskLeavesVersion1ByteExact) {
  ScopedTempDir temp;
  struct Case {
    const char* what;
    const char* options;
    std::vector<std::pair<std::string, std::string>> items;
    bool roomFirst;  // refused before anything is written
    int streamPieces;  // 0: extracted after the download
  } cases[] = {
      // 4 MB of incompressible data on a 4 MB volume: the room check.
      {"too little room", "size=4m", VersionItems(2), true, 0},
      // Room enough, but the file system runs out of inodes mid-extraction.
      {"fills up midway", "size=64m,nr_inodes=48", VersionItems(2), false, 0},
      // Extracted while it arrives: 1.5 MB declared fits the room, but each
      // small file takes a whole page, so a worker's write meets a full
      // volume while others are still writing.
      {"fills up while streaming", "size=3m", VersionItems(2), false, 7},
  };
  cases[0].items.emplace_back("big.bin", Noise(4 << 20, 1));
  for (int i = 0; i < 60; ++i) cases[1].items.emplace_back("many/f" + std::to_string(i), "x");
  for (int i = 0; i < 1000; ++i) cases[2].items.emplace_back("many/f" + std::to_string(i), Noise(1500, i));
  int n = 0;
  for (const Case& c : cases) {
    const std::wstring volume = temp.path() + FormatWideText(L"vol%d", n++);
    if (!MountSmallVolume(volume, c.options)) GTEST_SKIP() << "needs root to mount a tmpfs";
    Unmount unmount{WideToUtf8(volume)};
    const std::wstring dir = volume + L"/app/";
    UpgradeRunner runner(dir, temp.path() + L"TazelTool.zip");
    ASSERT_EQ(runner.Run(VersionPackage(1)), InstallOutcome::kSucceeded) << c.what;
    ASSERT_TRUE(WriteFileBytes(dir + L"user.cfg", "mine"));
    const TreeSnapshot v1 = SnapshotTree(dir);

    runner.streamPieces = c.streamPieces;
    EXPECT_EQ(runner.Run(PackageOf(c.items)), InstallOutcome::kPackageNotInstalled) << c.what;
    EXPECT_EQ(runner.failure.reason, InstallFailureReason::kDiskFull) << c.what;
    if (c.streamPieces > 0) {
      EXPECT_NE(runner.LogText().find("streaming: failed"), std::string::npos) << runner.LogText();
    }
    if (c.roomFirst) {
      EXPECT_GT(runner.failure.neededBytes, 4u << 20) << c.what;
      EXPECT_LT(runner.failure.availableBytes, 4u << 20) << c.what;
    }
    EXPECT_EQ(SnapshotTree(dir), v1) << c.what;
    EXPECT_TRUE(StagingLeftovers(dir).empty()) << c.what;
  }
}

// Runs the tool; with `hold`, waits (bounded) for it to say "held", kills
// it with SIGKILL and returns -SIGKILL. Otherwise its exit code.
int RunTool(const std::vector<std::string>& args, bool hold) {
  const char* tool = std::getenv("INSTALLER_UPGRADE_TOOL");
  int out[2];
  if (!tool || ::pipe(out) != 0) return -1;
  pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], 1);
    std::vector<char*> argv{const_cast<char*>(tool)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(tool, argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  if (hold) {
    pollfd p{out[0], POLLIN, 0};
    char buffer[16] = {};
    const bool held = ::poll(&p, 1, 30000) == 1 && ::read(out[0], buffer, sizeof buffer) > 0;
    ::kill(child, SIGKILL);
    if (!held) ADD_FAILURE() << "the tool never reached its hold";
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(out[0]);
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(UpgradePosixTest, KilledInstallerIsSettledByTheNextRun) {
  if (!std::getenv("INSTALLER_UPGRADE_TOOL")) GTEST_SKIP() << "INSTALLER_UPGRADE_TOOL is not set (run through ctest)";
  ScopedTempDir temp;
  const std::string dir = WideToUtf8(temp.path()) + "app/";
  const std::string v1 = WideToUtf8(temp.path()) + "v1.zip", v2 = WideToUtf8(temp.path()) + "v2.zip";
  ASSERT_TRUE(WriteFileBytes(Utf8ToWide(v1), VersionPackage(1)));
  ASSERT_TRUE(WriteFileBytes(Utf8ToWide(v2), VersionPackage(2)));
  struct Case {
    const char* mode;
    const char* at;
  } cases[] = {{"item", "3"}, {"step", "1"}, {"step", "4"}, {"step", "9"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.at);
    RemoveFolderTree(Utf8ToWide(dir));
    ASSERT_EQ(RunTool({v1, dir}, false), 0);
    ASSERT_TRUE(WriteFileBytes(Utf8ToWide(dir) + L"user.cfg", "mine"));
    const TreeSnapshot before = SnapshotTree(Utf8ToWide(dir));

    EXPECT_EQ(RunTool({v2, dir, c.mode, c.at}, true), -SIGKILL);
    if (std::string(c.mode) == "item") {
      EXPECT_EQ(SnapshotTree(Utf8ToWide(dir)), before);
    }
    EXPECT_FALSE(StagingLeftovers(Utf8ToWide(dir)).empty());
    // A run that gets no package still settles what the killed one left:
    // the commit had not said "committed", so version 1 is back.
    EXPECT_EQ(RunTool({"-", dir}, false), 10 + static_cast<int>(InstallOutcome::kNoPackage));
    EXPECT_EQ(SnapshotTree(Utf8ToWide(dir)), before);
    EXPECT_TRUE(StagingLeftovers(Utf8ToWide(dir)).empty());
    EXPECT_EQ(RunTool({v2, dir}, false), 0);
    EXPECT_EQ(WithoutRecord(SnapshotTree(Utf8ToWide(dir))), ExpectedTree(2));
  }
}

}  // namespace
