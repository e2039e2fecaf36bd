// Windows folders, as the shell reports them (under Wine in the tests).
#include <gtest/gtest.h>

#include "sys/os.h"
#include "sys/path.h"
#include "sys/registry.h"

namespace {

TEST(WindowsOsTest, ShellFolders) {
  EXPECT_FALSE(QueryDesktopFolder().empty());
  EXPECT_FALSE(QueryProgramsFolder().empty());
  std::wstring local = QueryLocalAppDataDirectory();
  EXPECT_NE(local.find(L"Local"), std::wstring::npos) << local.c_str();
}

TEST(WindowsOsTest, EmptyProgramsValueFallsBackToTheStartMenu) {
  const char* key = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  std::string saved = ReadRegistryText(RegistryHive::kCurrentUser, key, "Programs");
  ASSERT_TRUE(WriteRegistryText(RegistryHive::kCurrentUser, key, "Programs", ""));
  std::wstring programs = QueryProgramsFolder();
  WriteRegistryText(RegistryHive::kCurrentUser, key, "Programs", saved);
  ASSERT_FALSE(programs.empty());
  // The start menu folder itself, not its Programs subfolder.
  EXPECT_EQ(programs.find(L"Programs"), std::wstring::npos) << programs.c_str();
  EXPECT_NE(programs.find(L"Start Menu"), std::wstring::npos) << programs.c_str();
}

}  // namespace

TEST(PathTest, SamePathComparesAsTheFileSystemDoes) {
  // The file system ignores letter case; the names are not normalised.
  EXPECT_TRUE(SamePath(L"C:\\Users\\Ann\\Tazel\\", L"c:\\users\\ANN\\tazel\\"));
  EXPECT_FALSE(SamePath(L"C:\\Users\\Ann\\Tazel\\", L"C:/Users/Ann/Tazel/"));
  EXPECT_FALSE(SamePath(L"C:\\Tazel\\", L"C:\\Tazel2\\"));
}
