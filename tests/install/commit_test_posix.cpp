// No step of the transaction passes a link, with links planted for real:
// in the install folder under a staging folder's backups, under a line of
// the record of installed files.
#include "install/transaction/commit.h"

#include <gtest/gtest.h>

#include "sys/files.h"
#include "sys/text.h"
#include "tests/install/file_checks_posix.h"
#include "tests/install/upgrade_fixture.h"
#include "tests/test_environment.h"

namespace {

class CommitLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.path() + L"app/";
    outside_ = temp_.path() + L"outside/";
    runner_ = std::make_unique<UpgradeRunner>(dir_, temp_.path() + L"TazelTool.zip");
    ASSERT_EQ(runner_->Run(VersionPackage(1)), InstallOutcome::kSucceeded);
    ASSERT_TRUE(CreateSingleDirectory(outside_) && CreateSingleDirectory(outside_ + L"sub"));
    ASSERT_TRUE(WriteFileBytes(outside_ + L"secret.txt", "the user's secret"));
    ASSERT_TRUE(WriteFileBytes(outside_ + L"sub/deep.txt", "two levels down"));
    ASSERT_TRUE(WriteFileBytes(outside_ + L"tazel", "not the product"));
    outsideBefore_ = SnapshotTree(outside_);
  }

  ScopedTempDir temp_;
  std::wstring dir_, outside_;
  std::unique_ptr<UpgradeRunner> runner_;
  TreeSnapshot outsideBefore_;
};

// Lines added to the record of installed files that lead through a link
// (one and two levels below it): the upgrade ignores and logs them, and
// the files outside stay.
TEST_F(CommitLinkTest, UpgradeIgnoresRecordLinesThroughALink) {
  Link(outside_, dir_ + L"j");
  const std::string record = ReadFileBytes(dir_ + L"installed_files.lst").value_or("");
  ASSERT_FALSE(record.empty());
  ASSERT_TRUE(WriteFileBytes(dir_ + L"installed_files.lst",
                             record + "F 17 00000000 j/secret.txt\nF 15 00000000 j/sub/deep.txt\n"));
  ASSERT_EQ(runner_->Run(VersionPackage(2)), InstallOutcome::kSucceeded);
  EXPECT_EQ(SnapshotTree(outside_), outsideBefore_);
  for (const char* line : {"j/secret.txt", "j/sub/deep.txt"}) {
    EXPECT_NE(runner_->LogText().find(std::string("the record's ") + line + " does not lead down plain folders"),
              std::string::npos) << runner_->LogText();
  }
  // The user's link stays, as a link; the rest is version 2.
  EXPECT_EQ(::access(WideToUtf8(dir_ + L"j").c_str(), F_OK), 0);
  ASSERT_TRUE(RemoveFile(dir_ + L"j"));
  TreeSnapshot expected = ExpectedTree(2);
  expected.erase("user.cfg");
  EXPECT_TRUE(WithoutRecord(SnapshotTree(dir_)) == expected);
}

// A staging folder planted beside the install folder, with a journal in
// phase commit naming it and a backup under a link the install folder
// holds: nothing is written outside, the planted folder stays.
TEST_F(CommitLinkTest, PlantedStagingFolderWritesNothingOutside) {
  const std::wstring planted = temp_.path() + L".app.staging-planted/";
  ASSERT_TRUE(CreateSingleDirectory(planted) && CreateSingleDirectory(planted + L"backup") &&
              CreateSingleDirectory(planted + L"backup/j"));
  ASSERT_TRUE(WriteFileBytes(planted + L"journal", "tazel-install-journal 1\nfolder " + WideToUtf8(dir_) +
                                                       "\nphase commit\n"));
  ASSERT_TRUE(WriteFileBytes(planted + L"backup/j/secret.txt", "planted"));
  Link(outside_, dir_ + L"j");
  const TreeSnapshot plantedBefore = SnapshotTree(planted), installed = SnapshotTree(dir_);
  EXPECT_EQ(runner_->Run(""), InstallOutcome::kNoPackage);
  EXPECT_EQ(SnapshotTree(outside_), outsideBefore_);
  EXPECT_EQ(SnapshotTree(planted), plantedBefore);
  EXPECT_EQ(SnapshotTree(dir_), installed);
}

// Our own staging folder, cut in its commit, when a link has since taken
// the place of a folder the undo must write into: the undo writes nothing
// outside and stays unfinished; once the link is gone a later run puts
// version 1 back exactly.
TEST_F(CommitLinkTest, UndoNeverWritesThroughALinkPlantedAfterTheCut) {
  const TreeSnapshot v1 = SnapshotTree(dir_);
  runner_->services().commitFault = [&](int) {
    std::vector<std::wstring> found = StagingLeftovers(dir_);
    return found.size() == 1 && PathExists(temp_.path() + found[0] + L"/backup/lib/a.dll") ? CommitFault::kCrash
                                                                                           : CommitFault::kNone;
  };
  ASSERT_EQ(runner_->Run(VersionPackage(2)), InstallOutcome::kCancelled);
  runner_->services().commitFault = nullptr;
  ASSERT_TRUE(RenamePath(dir_ + L"lib", temp_.path() + L"lib-aside"));
  Link(outside_, dir_ + L"lib");
  EXPECT_EQ(runner_->Run(""), InstallOutcome::kPackageNotInstalled);
  EXPECT_EQ(SnapshotTree(outside_), outsideBefore_);
  EXPECT_EQ(StagingLeftovers(dir_).size(), 1u);

  ASSERT_TRUE(RemoveFile(dir_ + L"lib"));
  ASSERT_TRUE(RenamePath(temp_.path() + L"lib-aside", dir_ + L"lib"));
  EXPECT_EQ(runner_->Run(""), InstallOutcome::kNoPackage);
  EXPECT_EQ(SnapshotTree(dir_), v1);
  EXPECT_TRUE(StagingLeftovers(dir_).empty());
}

}  // namespace
