// Files in use moved out of the way: the aside names and the move itself.
#include "install/files/locked_files.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "sys/files.h"
#include "sys/path.h"
#include "sys/text.h"
#include "tests/test_environment.h"

namespace {

TEST(LockedFilesTest, AsideNameStaysInInstallDirWhenTheMoveFails) {
  ScopedTempDir temp;
  const std::wstring inst = temp.path() + L"inst" + kPathSeparator;
  const std::wstring aside = temp.path() + L"tmp" + kPathSeparator;
  ASSERT_TRUE(CreateSingleDirectory(inst));
  ASSERT_TRUE(CreateSingleDirectory(aside));
  // A folder the move cannot reach stands for one on another volume: the
  // file keeps its first aside name in the install directory.
  std::wstring unreachable = temp.path() + L"missing" + kPathSeparator;
  ASSERT_TRUE(WriteFileBytes(inst + L"tazel", "old"));
  EXPECT_TRUE(MoveLockedFileAside(inst + L"tazel", inst, unreachable, 0));
  EXPECT_FALSE(PathExists(inst + L"tazel"));
  int asides = 0;
  for (const std::wstring& name : ListFolder(inst)) {
    if (std::regex_match(WideToUtf8(name), std::regex(R"(1\.\d{6}0\.del)"))) ++asides;
  }
  EXPECT_EQ(asides, 1);
  // Only files are moved aside.
  ASSERT_TRUE(CreateSingleDirectory(inst + L"folder"));
  EXPECT_FALSE(MoveLockedFileAside(inst + L"folder", inst, aside, 1));
  EXPECT_TRUE(IsDirectory(inst + L"folder"));
}

TEST(LockedFilesTest, AsideNameHasFolderRandomDigitsIndexAndSuffix) {
  std::wstring folder = std::wstring(L"inst") + kPathSeparator;
  std::wstring a = MakeAsideName(folder, 5);
  std::wstring b = MakeAsideName(folder, 5);
  std::regex pattern("inst.1\\.\\d{6}5\\.del");
  EXPECT_TRUE(std::regex_match(WideToUtf8(a), pattern)) << WideToUtf8(a);
  EXPECT_TRUE(std::regex_match(WideToUtf8(b), pattern)) << WideToUtf8(b);
  EXPECT_NE(a, b);  // independent draws (equal once in a million)
}

}  // namespace
