// Windows folders, as the shell reports them (under Wine in the tests).
#include <gtest/gtest.h>

#include "sys/elevation.h"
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
  std::wstring programs = QueryProgramsFolder(ShellFolderSource::kUserValues);
  WriteRegistryText(RegistryHive::kCurrentUser, key, "Programs", saved);
  ASSERT_FALSE(programs.empty());
  // The start menu folder itself, not its Programs subfolder.
  EXPECT_EQ(programs.find(L"Programs"), std::wstring::npos) << programs.c_str();
  EXPECT_NE(programs.find(L"Start Menu"), std::wstring::npos) << programs.c_str();
}

// The values are the user's unelevated programs' to rewrite; an elevated
// process writes only where the known folders are.
TEST(WindowsOsTest, AnElevatedProcessTakesTheKnownFoldersNotTheValues) {
  if (!RunsElevated()) GTEST_SKIP() << "not elevated";
  const char* key = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  const std::string desktop = ReadRegistryText(RegistryHive::kCurrentUser, key, "Desktop");
  const std::string programs = ReadRegistryText(RegistryHive::kCurrentUser, key, "Programs");
  ASSERT_TRUE(WriteRegistryText(RegistryHive::kCurrentUser, key, "Desktop", "C:\\planted"));
  ASSERT_TRUE(WriteRegistryText(RegistryHive::kCurrentUser, key, "Programs", "C:\\planted"));
  // First: Wine writes the known folder back into the value once asked.
  const std::wstring named = QueryDesktopFolder(ShellFolderSource::kUserValues);
  const std::wstring elevated_desktop = QueryDesktopFolder();
  const std::wstring elevated_programs = QueryProgramsFolder();
  WriteRegistryText(RegistryHive::kCurrentUser, key, "Desktop", desktop);
  WriteRegistryText(RegistryHive::kCurrentUser, key, "Programs", programs);
  EXPECT_EQ(named, L"C:\\planted");
  EXPECT_EQ(elevated_desktop, QueryDesktopFolder(ShellFolderSource::kKnownFolders));
  EXPECT_EQ(elevated_programs, QueryProgramsFolder(ShellFolderSource::kKnownFolders));
  EXPECT_NE(elevated_desktop.find(L"Desktop"), std::wstring::npos) << elevated_desktop.c_str();
  // The start menu's programs, as the value names them.
  EXPECT_NE(elevated_programs.find(L"Start Menu\\Programs"), std::wstring::npos)
      << elevated_programs.c_str();
}

}  // namespace
