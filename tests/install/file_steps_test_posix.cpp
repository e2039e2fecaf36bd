// The file steps never pass a link, with links planted for real at one and
// at two levels above the item, and at the item itself.
#include "install/files/file_steps.h"

#include <gtest/gtest.h>

#include <string>

#include "sys/files.h"
#include "sys/text.h"
#include "tests/install/file_checks_posix.h"
#include "tests/install/upgrade_fixture.h"
#include "tests/test_environment.h"

namespace {

// The steps inside a tree, each with a link on the way at some depth, and
// one at the item itself: refused (or the link taken as itself), and
// nothing outside changes.
TEST(FileStepsPosixTest, TreeStepsNeverPassALink) {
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

}  // namespace
