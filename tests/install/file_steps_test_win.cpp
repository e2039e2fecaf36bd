// The folders a commit's steps walk stay as they were checked: while a
// run of steps lasts, none of them can be renamed or removed by anyone
// else (the stand-in for swapping one for a junction), and the run's own
// steps still rename and remove them.
#include "install/files/file_steps.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "sys/files.h"
#include "tests/test_environment.h"

namespace {

// Wine keeps no delete sharing on folders: a folder held open without it
// can still be renamed there, so only Windows itself shows the hold.
bool UnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

TEST(FileStepsWinTest, WalkedFoldersStayAsCheckedWhileTheStepsRun) {
  ScopedTempDir temp;
  const std::wstring root = temp.path() + L"root\\";
  ASSERT_TRUE(CreateSingleDirectory(root) && CreateSingleDirectory(root + L"a") &&
              CreateSingleDirectory(root + L"a\\b"));
  ASSERT_TRUE(WriteFileBytes(root + L"a\\b\\f.txt", "item"));
  {
    TreeStepsScope held;
    ASSERT_EQ(LookInTree(root, L"a\\b\\f.txt"), TreeEntry::kFile);
    if (!UnderWine()) {
      // Another program's rename of a folder on the way fails.
      EXPECT_FALSE(MoveFileExW((root + L"a").c_str(), (temp.path() + L"swapped").c_str(), 0));
      EXPECT_FALSE(MoveFileExW((root + L"a\\b").c_str(), (root + L"b2").c_str(), 0));
    }
    // The run's own steps go on: the item moves, the emptied folder goes.
    EXPECT_EQ(MoveInTree(root, L"a\\b\\f.txt", root, L"f.txt", false), TreeResult::kDone);
    EXPECT_EQ(RemoveEmptyFolderInTree(root, L"a\\b"), TreeResult::kDone);
    EXPECT_EQ(LookInTree(root, L"a\\x"), TreeEntry::kNone);
  }
  // Once the run is over, nothing is held.
  EXPECT_TRUE(MoveFileExW((root + L"a").c_str(), (temp.path() + L"moved").c_str(), 0));
}

}  // namespace
