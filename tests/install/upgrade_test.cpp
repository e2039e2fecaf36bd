// An upgrade over an installed version is all or nothing: the folder
// holds version 1 or version 2 byte for byte after any failure, fault,
// quit or crash (once the next run has looked), never a mix.
#include <gtest/gtest.h>

#include "install/files/file_steps.h"
#include "install/files/installed_files.h"
#include "sys/files.h"
#include "sys/path.h"
#include "sys/text.h"
#include "tests/install/upgrade_fixture.h"
#include "tests/install/zip_writer.h"
#include "tests/test_environment.h"

namespace {

constexpr char kRecord[] = "installed_files.lst";
constexpr char kUserFile[] = "user.cfg";

class UpgradeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.path() + L"app" + kPathSeparator;
    runner_ = std::make_unique<UpgradeRunner>(dir_, temp_.path() + L"TazelTool.zip");
  }

  // Version 1 installed, with a file of the user's beside it.
  void InstallVersion1() {
    RemoveFolderTree(dir_);
    ASSERT_EQ(runner_->Run(VersionPackage(1)), InstallOutcome::kSucceeded);
    ASSERT_TRUE(WriteFileBytes(dir_ + Utf8ToWide(kUserFile), "mine"));
    ASSERT_EQ(WithoutRecord(SnapshotTree(dir_)), ExpectedTree(1));
    v1_ = SnapshotTree(dir_);
  }

  ScopedTempDir temp_;
  std::wstring dir_;
  std::unique_ptr<UpgradeRunner> runner_;
  TreeSnapshot v1_;
};

TEST_F(UpgradeTest, UpgradeReplacesAddsAndRemovesByTheRecord) {
  InstallVersion1();
  // An item named like the record does not take its place.
  auto items = VersionItems(2);
  items.emplace_back(kRecord, "not a record");
  ASSERT_EQ(runner_->Run(PackageOf(items)), InstallOutcome::kSucceeded);
  // lib/old.dll and gone/ (the record's, now empty) are gone; the user's
  // file stays.
  EXPECT_EQ(WithoutRecord(SnapshotTree(dir_)), ExpectedTree(2));
  std::optional<InstalledFiles> record = ReadInstalledFiles(dir_);
  ASSERT_TRUE(record);
  ASSERT_EQ(record->files.size(), 6u);
  EXPECT_EQ(record->files[3].path, L"new/deep/y.txt");
  EXPECT_EQ(record->files[3].size, 11u);
  EXPECT_EQ(record->folders, (std::vector<std::wstring>{L"lib", L"data", L"new", L"new/deep"}));
  EXPECT_TRUE(StagingLeftovers(dir_).empty());
}

// Each failure before or during the commit leaves version 1 as it was,
// record and all, and no staging folder behind.
TEST_F(UpgradeTest, FailedUpgradeLeavesVersion1ByteExact) {
  struct Case {
    const char* what;
    std::string package;
    const char* reason;
  } cases[] = {
      {"damaged last entry", VersionPackage(2, true), "package-unusable"},
      {"not an archive", std::string(4096, 'x'), "package-unusable"},
  };
  for (const Case& c : cases) {
    InstallVersion1();
    EXPECT_EQ(runner_->Run(c.package), InstallOutcome::kPackageNotInstalled) << c.what;
    EXPECT_EQ(runner_->log.back(), std::string("failed:") + c.reason) << c.what;
    EXPECT_EQ(SnapshotTree(dir_), v1_) << c.what;
    EXPECT_TRUE(StagingLeftovers(dir_).empty()) << c.what;
  }
}

// A fault after each step k of the commit: a failing step is undone at
// once; a crash there is settled by the next run, even one that gets no
// package. Either way exactly one version is there (or, on a first
// install, which commits the staged tree in one rename, none), and a full
// run after it installs version 2.
TEST_F(UpgradeTest, FaultAfterEachCommitStepLeavesExactlyOneVersion) {
  for (bool first : {false, true}) {
    SCOPED_TRACE(first ? "first install" : "upgrade");
    TreeSnapshot v2 = ExpectedTree(2);
    if (first) v2.erase(kUserFile);
    int total = 0, settledAsVersion2 = 0;
    for (int k = 1;; ++k) {
      for (CommitFault fault : {CommitFault::kFail, CommitFault::kCrash}) {
        SCOPED_TRACE(testing::Message() << "step " << k << (fault == CommitFault::kFail ? " fails" : " crashes"));
        if (first) {
          ASSERT_TRUE(RemoveFolderTree(dir_));
          v1_.clear();
        } else {
          InstallVersion1();
        }
        bool hit = false;
        runner_->services().commitFault = [&](int step) {
          if (step != k) return CommitFault::kNone;
          hit = true;
          return fault;
        };
        InstallOutcome outcome = runner_->Run(VersionPackage(2));
        runner_->services().commitFault = nullptr;
        if (!hit) {
          total = k - 1;
          EXPECT_EQ(outcome, InstallOutcome::kSucceeded);
          break;
        }
        if (fault == CommitFault::kFail) {
          EXPECT_EQ(outcome, InstallOutcome::kPackageNotInstalled);
          EXPECT_EQ(runner_->failure.reason, InstallFailureReason::kWriteFailed);
          EXPECT_EQ(SnapshotTree(dir_), v1_);
          EXPECT_EQ(PathExists(dir_), !first);
        } else {
          EXPECT_EQ(outcome, InstallOutcome::kCancelled);
          EXPECT_FALSE(StagingLeftovers(dir_).empty());
          // The next run looks first, whatever becomes of its download.
          EXPECT_EQ(runner_->Run(""), InstallOutcome::kNoPackage);
          TreeSnapshot after = SnapshotTree(dir_);
          if (WithoutRecord(after) == v2) {
            ++settledAsVersion2;
            EXPECT_EQ(after.at(kRecord).substr(0, 24), "tazel-installed-files 1\n");
          } else {
            EXPECT_EQ(after, v1_);
            EXPECT_EQ(PathExists(dir_), !first);
          }
        }
        EXPECT_TRUE(StagingLeftovers(dir_).empty());
        EXPECT_EQ(runner_->Run(VersionPackage(2)), InstallOutcome::kSucceeded);
        EXPECT_EQ(WithoutRecord(SnapshotTree(dir_)), v2);
      }
      if (total) break;
    }
    // Upgrade: folders, the files (a backup and a move each where v1 had
    // one), the dropped file, the record, the journal's two phases. First
    // install: the journal's phases, the whole tree, the record.
    if (first) {
      EXPECT_EQ(total, 4);
    } else {
      EXPECT_GE(total, 10);
    }
    // Only a crash after the journal said "committed" is finished forward.
    EXPECT_EQ(settledAsVersion2, 1);
  }
}

// Version 2 in a directory that lists its items in another order than
// they come: a stream cannot follow it, the complete file is extracted.
std::string ReorderedVersion2() {
  ZipWriter zip;
  for (const auto& [name, data] : VersionItems(2)) zip.AddFile(name, data);
  return zip.ReverseDirectory().Bytes();
}

// Version 2 with many items around it, one of them damaged half-way, so
// that the stream's workers hold items before and after it.
std::string DamagedMidway() {
  ZipWriter zip;
  for (int i = 0; i < 60; ++i) {
    ZipEntry e;
    e.name = FormatText("more/f%02d.txt", i);
    e.data = std::string(9000 + static_cast<std::size_t>(i), static_cast<char>('a' + i % 26));
    e.deflate = true;
    e.corruptCrc = i == 30;
    zip.Add(e);
  }
  for (const auto& [name, data] : VersionItems(2)) zip.AddFile(name, data);
  return zip.Bytes();
}

// Upgrades whose package is extracted into staging while it arrives, in
// pieces, through the partial file the way the HTTP fetcher writes it:
// version 2 byte for byte when the package is good (also when the transfer
// breaks in the middle of an item and the next attempt resumes it, and
// when the stream has to leave the archive to the extraction after the
// download); version 1 byte for byte when an entry is damaged (the last,
// or one half-way with items after it) or the user quits while it
// streams; never a staging folder left behind.
TEST_F(UpgradeTest, StreamedUpgradeIsAllOrNothing) {
  struct Case {
    const char* what;
    std::string package;
    int breakAfter;
    bool garbledFirst;
    double cancelAt;
    InstallOutcome outcome;
    const char* streamed;  // the stream's end in the support log; null: none
    int version;           // what the folder holds afterwards
  } cases[] = {
      {"streamed in pieces", VersionPackage(2), 0, false, 1000, InstallOutcome::kSucceeded,
       "streaming: extracted", 2},
      {"resumed mid-item", VersionPackage(2), 3, false, 1000, InstallOutcome::kSucceeded,
       "streaming: extracted", 2},
      // The stream gave up on the first attempt's bytes; the attempt that
      // starts over gets a fresh one.
      {"started over after no archive", VersionPackage(2), 3, true, 1000, InstallOutcome::kSucceeded,
       "streaming: extracted", 2},
      {"not followable", ReorderedVersion2(), 0, false, 1000, InstallOutcome::kSucceeded,
       "streaming: fall back", 2},
      {"damaged last entry", VersionPackage(2, true), 0, false, 1000,
       InstallOutcome::kPackageNotInstalled, "streaming: failed", 1},
      {"damaged entry half-way", DamagedMidway(), 0, false, 1000, InstallOutcome::kPackageNotInstalled,
       "streaming: failed", 1},
      {"quit while streaming", VersionPackage(2), 0, false, 20, InstallOutcome::kCancelled, nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstallVersion1();
    runner_->streamPieces = 7;
    runner_->breakAfterPieces = c.breakAfter;
    runner_->garbledFirst = c.garbledFirst;
    runner_->cancelAt = c.cancelAt;
    EXPECT_EQ(runner_->Run(c.package), c.outcome);
    runner_->streamPieces = 0;
    runner_->breakAfterPieces = 0;
    runner_->garbledFirst = false;
    runner_->cancelAt = 1000;
    const std::string log = runner_->LogText();
    EXPECT_NE(log.find("streaming into "), std::string::npos) << log;
    if (c.streamed) {
      EXPECT_NE(log.find(c.streamed), std::string::npos) << log;
    } else {
      EXPECT_EQ(log.find("streaming: "), std::string::npos) << log;
    }
    if (c.version == 2) {
      EXPECT_EQ(WithoutRecord(SnapshotTree(dir_)), ExpectedTree(2));
    } else {
      EXPECT_EQ(SnapshotTree(dir_), v1_);
    }
    EXPECT_TRUE(StagingLeftovers(dir_).empty());
    EXPECT_FALSE(PathExists(temp_.path() + L"TazelTool.zip.part"));
  }
}

// A first install that fails or is cancelled leaves nothing where the
// install folder would be; a quit during the extraction of an upgrade
// leaves version 1; neither sends an event.
TEST_F(UpgradeTest, QuitOrFailureBeforeTheCommitCreatesNothing) {
  const std::wstring nested = temp_.path() + L"a" + kPathSeparator + L"b" + kPathSeparator + L"app" + kPathSeparator;
  UpgradeRunner first(nested, temp_.path() + L"TazelTool.zip");
  EXPECT_EQ(first.Run(VersionPackage(2, true)), InstallOutcome::kPackageNotInstalled);
  first.cancelAt = 60;
  EXPECT_EQ(first.Run(VersionPackage(2)), InstallOutcome::kCancelled);
  EXPECT_EQ(first.log, (std::vector<std::string>{"50", "57", "65"}));  // no event
  EXPECT_EQ(ListFolder(temp_.path()), std::vector<std::wstring>{});

  InstallVersion1();
  runner_->cancelAt = 60;
  EXPECT_EQ(runner_->Run(VersionPackage(2)), InstallOutcome::kCancelled);
  EXPECT_EQ(SnapshotTree(dir_), v1_);
  EXPECT_TRUE(StagingLeftovers(dir_).empty());
}

}  // namespace
