#include "install/registration/remove_installation.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "install/files/installed_files.h"
#include "sys/files.h"
#include "sys/os.h"
#include "sys/path.h"
#include "sys/text.h"
#include "tests/test_environment.h"

namespace {

const std::wstring kSep = kPathSeparator;

std::wstring Native(std::wstring relative) {
  std::replace(relative.begin(), relative.end(), L'/', kPathSeparatorChar);
  return relative;
}

// An install folder holding `files` (relative, '/' separators), the
// record listing `recorded` and `folders` when `write_record`.
struct Installation {
  ScopedTempDir temp;
  std::wstring dir = temp.path() + L"TazelTool" + kSep;

  void Put(const std::wstring& relative, const std::string& content = "x") {
    std::wstring path = dir + Native(relative);
    ASSERT_TRUE(CreateDirectoryTree(DirectoryPart(path)));
    ASSERT_TRUE(WriteFileBytes(path, content));
  }
  void Record(const std::vector<std::wstring>& files, const std::vector<std::wstring>& folders) {
    InstalledFiles record;
    for (const std::wstring& f : files) record.files.push_back({f, 1, 0});
    record.folders = folders;
    ASSERT_TRUE(WriteInstalledFiles(dir, record));
  }
};

TEST(RemoveInstallationTest, RemovesWhatTheRecordListsAndLeavesTheRest) {
  Installation inst;
  const std::vector<std::wstring> ours = {L"tazel", L"sub/b.txt", L"sub/deep/c.txt", L"gone/d.txt"};
  for (const std::wstring& f : ours) inst.Put(f);
  inst.Put(L"main.ini");
  ASSERT_TRUE(CreateDirectoryTree(inst.dir + L"empty" + kSep));
  inst.Record(ours, {L"empty", L"sub", L"sub/deep", L"gone"});
  // The user's: a file beside ours and one in a folder of ours.
  inst.Put(L"thesis.txt", "mine");
  inst.Put(L"sub/notes.txt", "mine too");
  RemoveFile(inst.dir + Native(L"gone/d.txt"));  // already gone: counts as removed

  RemovalResult r = RemoveInstallation(inst.dir, {L"uninst"});
  EXPECT_TRUE(r.hadRecord);
  EXPECT_TRUE(r.kept.empty());
  for (const std::wstring& f : ours) EXPECT_FALSE(PathExists(inst.dir + Native(f))) << WideToUtf8(f);
  for (const wchar_t* f : {L"main.ini", kInstalledFilesName, L"empty", L"sub/deep", L"gone"}) {
    EXPECT_FALSE(PathExists(inst.dir + Native(f))) << WideToUtf8(f);
  }
  EXPECT_EQ(ReadFileBytes(inst.dir + L"thesis.txt").value_or(""), "mine");
  EXPECT_EQ(ReadFileBytes(inst.dir + Native(L"sub/notes.txt")).value_or(""), "mine too");
  EXPECT_EQ(r.foldersLeft, std::vector<std::wstring>{L"sub"});
  EXPECT_FALSE(r.folderRemoved);

  // Once the user's files are gone, a second run takes the folders too.
  RemoveFile(inst.dir + L"thesis.txt");
  RemoveFile(inst.dir + Native(L"sub/notes.txt"));
  inst.Record({L"sub/x"}, {L"sub"});
  r = RemoveInstallation(inst.dir, {});
  EXPECT_TRUE(r.folderRemoved);
  EXPECT_FALSE(PathExists(inst.dir));
}

// Folders of ours nested in one another, nothing of the user's in them:
// all go, each once it is empty, so the deepest first, and the install
// folder with them. The record lists the folders shallowest first, as a
// sorted list does.
TEST(RemoveInstallationTest, NestedFoldersOfOursAllGo) {
  Installation inst;
  const std::vector<std::wstring> ours = {L"tazel", L"a/b/c/d/deep.txt", L"a/b/mid.txt"};
  for (const std::wstring& f : ours) inst.Put(f);
  ASSERT_TRUE(CreateDirectoryTree(inst.dir + Native(L"a/b/c/empty") + kSep));
  inst.Record(ours, {L"a", L"a/b", L"a/b/c", L"a/b/c/d", L"a/b/c/empty"});
  RemovalResult r = RemoveInstallation(inst.dir, {});
  EXPECT_TRUE(r.kept.empty());
  EXPECT_TRUE(r.foldersLeft.empty()) << WideToUtf8(r.foldersLeft.empty() ? L"" : r.foldersLeft[0]);
  EXPECT_TRUE(r.folderRemoved);
  EXPECT_FALSE(PathExists(inst.dir));
}

// An installation from before the record: only the product's own files
// and main.ini go.
TEST(RemoveInstallationTest, WithoutARecordOnlyTheProductFilesGo) {
  Installation inst;
  for (const wchar_t* f : {L"tazel", L"uninst", L"main.ini", L"readme.txt", L"data/empty.dat"}) inst.Put(f);
  RemovalResult r = RemoveInstallation(inst.dir, {L"tazel", L"uninst", L"missing.log"});
  EXPECT_FALSE(r.hadRecord);
  EXPECT_TRUE(r.kept.empty());
  for (const wchar_t* f : {L"tazel", L"uninst", L"main.ini"}) EXPECT_FALSE(PathExists(inst.dir + f));
  EXPECT_TRUE(PathExists(inst.dir + L"readme.txt"));
  EXPECT_TRUE(PathExists(inst.dir + Native(L"data/empty.dat")));
  EXPECT_FALSE(r.folderRemoved);
}

// A listed file whose place now holds a folder is not ours to empty.
TEST(RemoveInstallationTest, AFolderWhereAFileWasStays) {
  Installation inst;
  inst.Put(L"tool/inside.txt", "mine");
  inst.Record({L"tool"}, {});
  RemovalResult r = RemoveInstallation(inst.dir, {});
  EXPECT_EQ(r.kept, std::vector<std::wstring>{L"tool"});
  EXPECT_EQ(ReadFileBytes(inst.dir + Native(L"tool/inside.txt")).value_or(""), "mine");
  // A damaged record is no record: nothing but the product files goes.
  ASSERT_TRUE(WriteFileBytes(inst.dir + kInstalledFilesName, "tazel-installed-files 1\nF x\n"));
  inst.Put(L"a.txt");
  r = RemoveInstallation(inst.dir, {});
  EXPECT_FALSE(r.hadRecord);
  EXPECT_TRUE(PathExists(inst.dir + L"a.txt"));
}

}  // namespace
