// The staging folder on its own: where it is made and what it removes
// again, and how its journal is read back after a run that may have been
// cut anywhere.
#include "install/transaction/staging_area.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "install/files/file_steps.h"
#include "sys/files.h"
#include "sys/path.h"
#include "sys/text.h"
#include "tests/test_environment.h"

namespace {

const std::wstring kSep = kPathSeparator;

// Made beside the install folder, with the parents it lacks; the object
// removes its folder and those parents again, but no parent that holds
// something else by then, and nothing when abandoned.
TEST(StagingAreaTest, MadeBesideTheInstallFolderAndRemovedWithTheParentsItMade) {
  ScopedTempDir temp;
  const std::wstring outer = temp.path() + L"a" + kSep;
  const std::wstring inner = outer + L"b" + kSep;
  const std::wstring installDir = inner + L"app" + kSep;
  for (bool somethingElse : {false, true}) {
    SCOPED_TRACE(somethingElse ? "a parent holds another file" : "the parents hold nothing else");
    std::wstring root;
    {
      bool diskFull = true;
      std::unique_ptr<StagingArea> area = StagingArea::Create(installDir, &diskFull);
      ASSERT_TRUE(area);
      EXPECT_FALSE(diskFull);
      root = area->root();
      EXPECT_EQ(root.rfind(inner + L".app.staging-", 0), 0u) << WideToUtf8(root);
      EXPECT_EQ(root.back(), kPathSeparatorChar);
      EXPECT_FALSE(PathExists(installDir));  // not made: the commit makes it
      EXPECT_TRUE(IsDirectory(area->filesDir()));
      EXPECT_TRUE(IsDirectory(StagingBackupDir(root)));
      EXPECT_EQ(FindStagingFolders(installDir), std::vector<std::wstring>{root});
      EXPECT_EQ(JudgeStagingFolder(root, installDir), StagingTrust::kOurs);
      if (somethingElse) {
        ASSERT_TRUE(WriteFileBytes(outer + L"theirs.txt", "theirs"));
      }
    }
    EXPECT_FALSE(PathExists(root));
    EXPECT_FALSE(PathExists(inner));
    EXPECT_EQ(PathExists(outer), somethingElse);
    if (somethingElse) {
      EXPECT_EQ(ReadFileBytes(outer + L"theirs.txt").value_or(""), "theirs");
    }
    // Its note went with it: a folder later made under that name is not ours.
    ASSERT_TRUE(IsDirectory(outer) || CreateSingleDirectory(outer));
    ASSERT_TRUE(CreateSingleDirectory(inner));
    ASSERT_TRUE(CreateSingleDirectory(root));
    EXPECT_EQ(JudgeStagingFolder(root, installDir), StagingTrust::kNotNoted);
    ASSERT_TRUE(RemoveFolderTree(outer));
  }

  // Abandoned: everything stays, for the next run to judge.
  bool diskFull = false;
  std::unique_ptr<StagingArea> area = StagingArea::Create(installDir, &diskFull);
  ASSERT_TRUE(area);
  const std::wstring root = area->root();
  area->Abandon();
  area.reset();
  EXPECT_TRUE(IsDirectory(root));
  EXPECT_EQ(JudgeStagingFolder(root, installDir), StagingTrust::kOurs);
  EXPECT_EQ(JudgeStagingFolder(root, temp.path() + L"other" + kSep), StagingTrust::kNotedElsewhere);
}

// What the object writes is what the next run reads; of a journal cut
// anywhere only its whole lines count, the last phase line among them.
TEST(StagingAreaTest, JournalIsReadByWholeLinesAndItsLastPhase) {
  ScopedTempDir temp;
  const std::wstring installDir = temp.path() + L"app" + kSep;
  bool diskFull = false;
  std::unique_ptr<StagingArea> area = StagingArea::Create(installDir, &diskFull);
  ASSERT_TRUE(area);
  const std::wstring root = area->root();
  std::optional<StagingJournal> journal = ReadStagingJournal(root);
  ASSERT_TRUE(journal);
  EXPECT_EQ(journal->installDir, installDir);
  EXPECT_EQ(journal->phase, StagingPhase::kStaging);
  EXPECT_TRUE(journal->madeFolders.empty());
  ASSERT_TRUE(area->SetPhase(StagingPhase::kCommit, {L"", L"lib/"}));
  ASSERT_TRUE(area->NoteMadeFolder(L"lib/x/"));
  ASSERT_TRUE(area->NoteMadeFolders({L"data/", L"data/\u6cf0/"}));
  journal = ReadStagingJournal(root);
  ASSERT_TRUE(journal);
  EXPECT_EQ(journal->phase, StagingPhase::kCommit);
  EXPECT_EQ(journal->madeFolders,
            (std::vector<std::wstring>{L"", L"lib/", L"lib/x/", L"data/", L"data/\u6cf0/"}));

  const std::string head = "tazel-install-journal 1\nfolder " + WideToUtf8(installDir) + "\n";
  struct Case {
    const char* what;
    std::string text;
    std::optional<StagingPhase> phase;  // nullopt: no journal
    std::vector<std::wstring> made;
  } cases[] = {
      {"the commit's last phase line cut off", head + "phase commit\nmade a/\nphase committ",
       StagingPhase::kCommit, {L"a/"}},
      {"a made line cut off", head + "phase commit\nmade a/\nmade b", StagingPhase::kCommit, {L"a/"}},
      {"committed, whole", head + "phase commit\nmade a/\nphase committed\n", StagingPhase::kCommitted, {L"a/"}},
      {"the folder line cut off", "tazel-install-journal 1\nfolder /some", std::nullopt, {}},
      {"another header", "tazel-install-journal 2\nfolder /x\nphase commit\n", std::nullopt, {}},
      {"empty", "", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteFileBytes(root + L"journal", c.text));
    journal = ReadStagingJournal(root);
    ASSERT_EQ(journal.has_value(), c.phase.has_value());
    if (!journal) continue;
    EXPECT_EQ(journal->installDir, installDir);
    EXPECT_EQ(journal->phase, *c.phase);
    EXPECT_EQ(journal->madeFolders, c.made);
  }
  ASSERT_TRUE(RemoveFile(root + L"journal"));
  EXPECT_FALSE(ReadStagingJournal(root));
}

}  // namespace
