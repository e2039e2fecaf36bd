// No step of the transaction passes a link, with links planted for real:
// in the install folder under a staging folder's backups, under a line of
// the record of installed files, at one and at two levels above the item.
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "install/files/file_steps.h"
#include "install/transaction/commit.h"
#include "sys/files.h"
#include "sys/text.h"
#include "tests/install/upgrade_fixture.h"
#include "tests/test_environment.h"

namespace {

void Link(const std::wstring& target, const std::wstring& at) {
  ASSERT_EQ(::symlink(WideToUtf8(target).c_str(), WideToUtf8(at).c_str()), 0) << WideToUtf8(at);
}

// The steps inside a tree, each with a link on the way at some depth, and
// one at the item itself: refused (or the link taken as itself), and
// nothing outside changes.
TEST(CommitPosixTest, TreeStepsNeverPassALink) {
  ScopedTempDir temp;
  const std::wstring root = temp.path() + L"root/", outside = temp.path() + L"outside/";
  ASSERT_TRUE(CreateSingleDirectory(root) && CreateSingleDirectory(outside));
  ASSERT_TRUE(CreateSingleDirectory(outside + L"sub"));
  ASSERT_TRUE(WriteFileBytes(outside + L"f.txt", "outside"));
  ASSERT_TRUE(WriteFileBytes(outside + L"sub/f.txt", "outside deep"));
  ASSERT_TRUE(CreateSingleDirectory(root + L"plain"));
  ASSERT_TRUE(WriteFileBytes(root + L"plain/mine.txt", "mine"));
  Link(outside, root + L"j");               // a link at the first level
  Link(outside, root + L"plain/k");         // a link below a plain folder
  Link(outside + L"f.txt", root + L"item");  // a link as the item itself
  const TreeSnapshot outsideBefore = SnapshotTree(outside);

  struct Case {
    const char* rel;
    TreeEntry look;
  } cases[] = {
      {"j/f.txt", TreeEntry::kBlocked},        {"j/sub/f.txt", TreeEntry::kBlocked},
      {"plain/k/f.txt", TreeEntry::kBlocked},  {"plain/k/sub/f.txt", TreeEntry::kBlocked},
      {"plain/mine.txt/x", TreeEntry::kBlocked},  // a file on the way
      {"item", TreeEntry::kLink},              {"plain/mine.txt", TreeEntry::kFile},
      {"plain", TreeEntry::kFolder},           {"nothing/here", TreeEntry::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rel);
    const std::wstring rel = Utf8ToWide(c.rel);
    EXPECT_EQ(LookInTree(root, rel), c.look);
    if (c.look != TreeEntry::kBlocked) continue;
    EXPECT_EQ(RemoveFileInTree(root, rel), TreeResult::kThroughLink);
    EXPECT_EQ(MakeFolderInTree(root, rel + L"-new"), TreeResult::kThroughLink);
    EXPECT_EQ(RemoveEmptyFolderInTree(root, rel), TreeResult::kThroughLink);
    ASSERT_TRUE(WriteFileBytes(temp.path() + L"in", "planted"));
    EXPECT_EQ(MoveInTree(temp.path(), L"in", root, rel + L"-moved", true), TreeResult::kThroughLink);
    EXPECT_EQ(MoveInTree(root, rel, temp.path(), L"out", false), TreeResult::kThroughLink);
    EXPECT_EQ(SnapshotTree(outside), outsideBefore);
  }
  // A link as the item is moved as the link, never followed.
  EXPECT_EQ(MoveInTree(root, L"item", root, L"plain/item", false), TreeResult::kDone);
  EXPECT_EQ(LookInTree(root, L"plain/item"), TreeEntry::kLink);
  EXPECT_EQ(RemoveFileInTree(root, L"plain/item"), TreeResult::kDone);
  EXPECT_EQ(SnapshotTree(outside), outsideBefore);
  // A move never replaces what is at the target.
  ASSERT_TRUE(WriteFileBytes(root + L"other.txt", "other"));
  EXPECT_EQ(MoveInTree(root, L"other.txt", root, L"plain/mine.txt", false), TreeResult::kFailed);
  EXPECT_EQ(ReadFileBytes(root + L"plain/mine.txt"), "mine");
}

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
