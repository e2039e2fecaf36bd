// What recovery trusts, and an undo that cannot finish: over the real
// extraction and commit, with folders planted beside the install folder
// and an obstacle put where an old file must go back.
#include <gtest/gtest.h>

#include <functional>

#include "install/files/file_steps.h"
#include "install/transaction/commit.h"
#include "install/transaction/staging_area.h"
#include "sys/files.h"
#include "sys/os.h"
#include "sys/path.h"
#include "sys/text.h"
#include "tests/install/upgrade_fixture.h"
#include "tests/test_environment.h"

namespace {

const std::wstring kSep = kPathSeparator;

std::wstring WithoutTrailingSeparator(std::wstring path) {
  if (!path.empty() && path.back() == kPathSeparatorChar) path.pop_back();
  return path;
}

std::string ForwardSlashes(const std::wstring& rel) {
  std::string text = WideToUtf8(rel);
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  return text;
}

class CommitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.path() + L"app" + kSep;
    runner_ = std::make_unique<UpgradeRunner>(dir_, temp_.path() + L"TazelTool.zip");
    ASSERT_EQ(runner_->Run(VersionPackage(1)), InstallOutcome::kSucceeded);
    ASSERT_TRUE(WriteFileBytes(dir_ + L"user.cfg", "mine"));
    v1_ = SnapshotTree(dir_);
  }

  // Version 2's commit stopped (a stand-in for a killed process) at the
  // first step after which backup/ holds a file; that file's path in the
  // install folder. `planted` runs inside that step.
  std::wstring CrashWithABackup(CommitFault fault, const std::function<void(const std::wstring&)>& planted = {}) {
    std::wstring backedUp;
    runner_->services().commitFault = [&](int) {
      if (!backedUp.empty()) return CommitFault::kNone;
      const std::wstring backup = StagingRoot() + L"backup" + kSep;
      for (const std::wstring& rel : {std::wstring(L"tazel"), L"lib" + kSep + L"a.dll", L"data" + kSep + L"x.txt"}) {
        if (PathExists(backup + rel) && !IsDirectory(backup + rel)) backedUp = rel;
      }
      if (backedUp.empty()) return CommitFault::kNone;
      if (planted) planted(backedUp);
      return fault;
    };
    runner_->Run(VersionPackage(2));
    runner_->services().commitFault = nullptr;
    return backedUp;
  }

  // The one staging folder beside the install folder.
  std::wstring StagingRoot() {
    const std::vector<std::wstring> found = StagingLeftovers(dir_);
    return found.size() == 1 ? temp_.path() + found[0] + kSep : std::wstring();
  }

  // A folder where the file `rel` was: something the undo must not remove.
  void PlantObstacle(const std::wstring& rel) {
    RemoveFile(dir_ + rel);
    ASSERT_TRUE(CreateSingleDirectory(dir_ + rel));
    ASSERT_TRUE(WriteFileBytes(dir_ + rel + kSep + L"mine.txt", "user's"));
  }
  void RemoveObstacle(const std::wstring& rel) {
    ASSERT_TRUE(RemoveFolderTree(dir_ + rel + kSep));
  }

  ScopedTempDir temp_;
  std::wstring dir_;
  std::unique_ptr<UpgradeRunner> runner_;
  TreeSnapshot v1_;
};

// Folders named like staging folders that this installer did not make for
// this install folder: each is left as it is, logged, and the install
// folder is untouched by them.
TEST_F(CommitTest, RecoveryLeavesAloneWhatItDidNotMake) {
  const std::wstring parent = temp_.path();
  auto journal = [&](const std::wstring& folder, const std::wstring& named) {
    CreateSingleDirectory(folder);
    ASSERT_TRUE(WriteFileBytes(folder + kSep + L"journal", "tazel-install-journal 1\nfolder " +
                                                               WideToUtf8(named) + "\nphase commit\n"));
    CreateSingleDirectory(folder + kSep + L"backup");
    ASSERT_TRUE(WriteFileBytes(folder + kSep + L"backup" + kSep + L"tazel", "planted"));
  };
  struct Case {
    const char* what;
    std::function<std::wstring()> plant;  // the folder planted
    const char* logged;
  } cases[] = {
      {"a journal naming the folder", [&] {
         journal(parent + L".app.staging-planted", dir_);
         return parent + L".app.staging-planted";
       }, "not made by this installer; left alone"},
      {"a look-alike without a journal", [&] {
         CreateSingleDirectory(parent + L".app.staging-notes");
         WriteFileBytes(parent + L".app.staging-notes" + kSep + L"notes.txt", "my notes");
         return parent + L".app.staging-notes";
       }, "not made by this installer; left alone"},
      {"inside the install folder", [&] {
         journal(dir_ + L".app.staging-inside", dir_);
         return dir_ + L".app.staging-inside";
       }, "inside the install folder; left alone"},
      {"ours, but its note is gone", [&] {
         CrashWithABackup(CommitFault::kCrash);
         const std::wstring root = StagingRoot();
         ForgetStagingFolder(root);
         return WithoutTrailingSeparator(root);
       }, "not made by this installer; left alone"},
      {"ours, renamed away and another put in its place", [&] {
         CrashWithABackup(CommitFault::kCrash);
         const std::wstring root = WithoutTrailingSeparator(StagingRoot());
         EXPECT_TRUE(RenamePath(root, parent + L"moved"));
         journal(root, dir_);
         return root;
       }, "not the folder this installer made there; left alone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring planted = c.plant();
    const TreeSnapshot before = SnapshotTree(dir_);
    const TreeSnapshot plantedTree = SnapshotTree(planted);
    ASSERT_FALSE(plantedTree.empty());
    runner_->Run("");
    EXPECT_EQ(SnapshotTree(planted), plantedTree);
    EXPECT_NE(runner_->LogText().find(WideToUtf8(planted + kSep) + ": " + c.logged), std::string::npos)
        << runner_->LogText();
    // Even a cut commit of ours that recovery can no longer trust stays as
    // it was cut: nothing is moved for a folder it does not trust.
    EXPECT_EQ(SnapshotTree(dir_), before);
    RemoveFolderTree(planted + kSep);
    RemoveFolderTree(parent + L"moved" + kSep);
    RemoveFolderTree(dir_);
    ASSERT_EQ(runner_->Run(VersionPackage(1)), InstallOutcome::kSucceeded);
    ASSERT_TRUE(WriteFileBytes(dir_ + L"user.cfg", "mine"));
  }
}

// The trusted case: the folder recovery made and noted is settled, and its
// note goes with it.
TEST_F(CommitTest, RecoverySettlesItsOwnFolder) {
  CrashWithABackup(CommitFault::kCrash);
  const std::wstring root = StagingRoot();
  ASSERT_FALSE(root.empty());
  EXPECT_EQ(JudgeStagingFolder(root, dir_), StagingTrust::kOurs);
  EXPECT_EQ(JudgeStagingFolder(root, temp_.path() + L"other" + kSep), StagingTrust::kNotedElsewhere);
  EXPECT_EQ(runner_->Run(""), InstallOutcome::kNoPackage);
  EXPECT_EQ(SnapshotTree(dir_), v1_);
  EXPECT_TRUE(StagingLeftovers(dir_).empty());
  EXPECT_NE(runner_->LogText().find("interrupted commit undone"), std::string::npos);

  // Ours without a journal (made and never begun, or a finish cut short
  // after the journal went): nothing refers to it, it is dropped.
  bool diskFull = false;
  std::unique_ptr<StagingArea> made = StagingArea::Create(dir_, &diskFull);
  ASSERT_TRUE(made);
  made->Abandon();
  ASSERT_TRUE(RemoveFile(made->root() + L"journal"));
  EXPECT_EQ(runner_->Run(""), InstallOutcome::kNoPackage);
  EXPECT_NE(runner_->LogText().find("staging folder without a journal dropped"), std::string::npos);
  EXPECT_TRUE(StagingLeftovers(dir_).empty());
  EXPECT_EQ(SnapshotTree(dir_), v1_);
}

// An undo that cannot finish (a folder now stands where an old file goes
// back) keeps the staging folder and every backup; no commit goes over it;
// once the obstacle is gone the next run puts version 1 back exactly.
TEST_F(CommitTest, UndoThatCannotFinishIsFinishedByALaterRun) {
  for (CommitFault fault : {CommitFault::kCrash, CommitFault::kFail}) {
    SCOPED_TRACE(fault == CommitFault::kCrash ? "killed, then the undo meets the obstacle"
                                              : "failed, and the undo in the run meets it");
    std::wstring obstacle;
    if (fault == CommitFault::kCrash) {
      obstacle = CrashWithABackup(fault);
      ASSERT_FALSE(obstacle.empty());
      PlantObstacle(obstacle);
      EXPECT_EQ(runner_->Run(""), InstallOutcome::kPackageNotInstalled);
      EXPECT_NE(runner_->LogText().find("could not be undone yet"), std::string::npos);
    } else {
      obstacle = CrashWithABackup(fault, [&](const std::wstring& rel) { PlantObstacle(rel); });
      ASSERT_FALSE(obstacle.empty());
      EXPECT_EQ(runner_->failure.reason, InstallFailureReason::kWriteFailed);
      EXPECT_NE(runner_->LogText().find("stays for the next run"), std::string::npos);
    }
    const std::wstring root = StagingRoot();
    ASSERT_FALSE(root.empty());
    EXPECT_EQ(ReadFileBytes(root + L"backup" + kSep + obstacle), v1_.at(ForwardSlashes(obstacle)));
    // A run while it is unsettled commits nothing over it.
    const TreeSnapshot stuck = SnapshotTree(dir_);
    EXPECT_EQ(runner_->Run(VersionPackage(2)), InstallOutcome::kPackageNotInstalled);
    EXPECT_EQ(SnapshotTree(dir_), stuck);
    EXPECT_EQ(StagingRoot(), root);

    RemoveObstacle(obstacle);
    EXPECT_EQ(runner_->Run(""), InstallOutcome::kNoPackage);
    EXPECT_EQ(SnapshotTree(dir_), v1_);
    EXPECT_TRUE(StagingLeftovers(dir_).empty());
  }
}

}  // namespace
