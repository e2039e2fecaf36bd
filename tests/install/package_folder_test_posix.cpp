// The run's private package folder on Linux: fresh and private for each
// run, never a planted file, and a killed run's leftovers go.
#include "install/package/package_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "sys/files.h"
#include "sys/text.h"
#include "tests/install/file_checks_posix.h"
#include "tests/test_environment.h"

namespace {

std::string Native(const std::wstring& path) { return WideToUtf8(path); }

TEST(PackageFolderPosixTest, FreshPrivateFolderPerRunAndNoPlantedFile) {
  ScopedTempDir temp;
  // Someone plants the old fixed name as a link to a file of theirs.
  ASSERT_TRUE(WriteFileBytes(temp.path() + L"theirs", "theirs"));
  ASSERT_EQ(symlink(Native(temp.path() + L"theirs").c_str(),
                    Native(temp.path() + L"TazelTool.zip").c_str()), 0);
  std::unique_ptr<PackageFolder> a = PackageFolder::Create(temp.path(), L"TazelTool");
  std::unique_ptr<PackageFolder> b = PackageFolder::Create(temp.path(), L"TazelTool");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->path(), b->path());
  EXPECT_EQ(a->path().rfind(temp.path() + L"TazelTool.", 0), 0u);
  EXPECT_EQ(a->packagePath(), a->path() + L"TazelTool.zip");
  struct stat st = StatOf(a->path());
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  st = StatOf(a->packagePath());
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadFileBytes(temp.path() + L"theirs").value_or(""), "theirs");

  // The folder and what it holds (a package, a file moved aside) go away
  // with the run.
  std::wstring folder = a->path();
  ASSERT_TRUE(WriteFileBytes(a->packagePath(), "package"));
  ASSERT_TRUE(WriteFileBytes(folder + L"1.2345670.del", "aside"));
  a.reset();
  EXPECT_FALSE(PathExists(folder));
  EXPECT_TRUE(PathExists(b->path()));
}

TEST(PackageFolderPosixTest, NoUsableFolderIsAFailure) {
  ScopedTempDir temp;
  EXPECT_FALSE(PackageFolder::Create(L"", L"TazelTool"));
  EXPECT_FALSE(PackageFolder::Create(temp.path() + L"missing/", L"TazelTool"));
  ASSERT_TRUE(CreateSingleDirectory(temp.path() + L"ro"));
  ASSERT_EQ(chmod(Native(temp.path() + L"ro").c_str(), 0500), 0);
  if (geteuid() != 0) {
    EXPECT_FALSE(PackageFolder::Create(temp.path() + L"ro/", L"TazelTool"));
  }
  chmod(Native(temp.path() + L"ro").c_str(), 0700);
}

TEST(PackageFolderPosixTest, LeftoversAreRemovedUnlessARunHoldsThem) {
  ScopedTempDir temp;
  // A run that was killed: its folder holds a partial package and an aside file.
  std::wstring dead = temp.path() + L"TazelTool.a1b2c3/";
  ASSERT_TRUE(CreateSingleDirectory(dead));
  ASSERT_TRUE(WriteFileBytes(dead + L"TazelTool.zip", "partial"));
  ASSERT_TRUE(WriteFileBytes(dead + L"1.5000003.del", "old program"));
  // Not ours by name: left alone.
  ASSERT_TRUE(CreateSingleDirectory(temp.path() + L"TazelTool.keep-me"));
  ASSERT_TRUE(CreateSingleDirectory(temp.path() + L"Other.a1b2c3"));
  // A run still going holds its folder.
  std::unique_ptr<PackageFolder> running = PackageFolder::Create(temp.path(), L"TazelTool");
  ASSERT_TRUE(running);
  std::unique_ptr<PackageFolder> next = PackageFolder::Create(temp.path(), L"TazelTool");
  ASSERT_TRUE(next);
  EXPECT_FALSE(PathExists(dead));
  EXPECT_TRUE(PathExists(running->path()));
  EXPECT_TRUE(PathExists(running->packagePath()));
  EXPECT_TRUE(PathExists(temp.path() + L"TazelTool.keep-me"));
  EXPECT_TRUE(PathExists(temp.path() + L"Other.a1b2c3"));
}

}  // namespace
