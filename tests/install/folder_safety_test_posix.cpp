#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "install/registration/folder_safety.h"
#include "install/registration/previous_install.h"
#include "install/registration/registration.h"
#include "sys/files.h"
#include "sys/registry.h"
#include "sys/text.h"
#include "tests/test_environment.h"

namespace {

// The running system's folders, and links that lead into them.
TEST(PosixFolderSafetyTest, SystemFoldersAndLinks) {
  const std::wstring home = Utf8ToWide(std::getenv("HOME"));
  struct Case {
    std::wstring folder;
    FolderRefusal expected;
  } cases[] = {
      {L"/", FolderRefusal::kDriveRoot},
      {home, FolderRefusal::kHomeFolder},
      {home + L"/", FolderRefusal::kHomeFolder},
      {home + L"/Documents/", FolderRefusal::kSystemFolder},
      {home + L"/Downloads", FolderRefusal::kSystemFolder},
      {home + L"/Desktop/", FolderRefusal::kSystemFolder},
      {home + L"/.local/share/", FolderRefusal::kSystemFolder},
      {L"/usr/", FolderRefusal::kSystemFolder},
      {L"/usr/local", FolderRefusal::kSystemFolder},
      {L"/etc/", FolderRefusal::kSystemFolder},
      {L"/etc/TazelTool/", FolderRefusal::kSystemFolder},
      {L"/proc/self/", FolderRefusal::kSystemFolder},
      {L"/usr/../etc/x/", FolderRefusal::kSystemFolder},
      {L"/opt/TazelTool/", FolderRefusal::kNone},
      {home + L"/Documents/TazelTool/", FolderRefusal::kNone},
      {home + L"/.local/share/TazelTool/", FolderRefusal::kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(JudgeInstallFolder(c.folder), c.expected) << WideToUtf8(c.folder);

  ScopedTempDir temp;
  const std::string t = WideToUtf8(temp.path());
  // The folder itself a link: refused, wherever it leads.
  ASSERT_TRUE(CreateSingleDirectory(temp.path() + L"real"));
  ASSERT_EQ(::symlink((t + "real").c_str(), (t + "link").c_str()), 0);
  // With the closing slash the system looks through the link at the real folder, so a plain lstat
  // of this spelling would miss the link.
  EXPECT_EQ(JudgeInstallFolder(temp.path() + L"link/"), FolderRefusal::kLink);
  // A link on the way counts as where it leads.
  ASSERT_EQ(::symlink("/etc", (t + "to-etc").c_str()), 0);
  EXPECT_EQ(JudgeInstallFolder(temp.path() + L"to-etc/TazelTool/"), FolderRefusal::kSystemFolder);
  ASSERT_EQ(::symlink(WideToUtf8(home).c_str(), (t + "to-home").c_str()), 0);
  // The path goes through the link and back out of sub, which this test does not create, and must
  // still end at the home folder itself.
  EXPECT_EQ(JudgeInstallFolder(temp.path() + L"to-home/sub/.."), FolderRefusal::kHomeFolder);
  EXPECT_EQ(JudgeInstallFolder(temp.path() + L"to-home/TazelTool/"), FolderRefusal::kNone);
}

TEST(PosixFolderSafetyTest, OurMainIniDoesNotMakeTheHomeFolderOurs) {
  const std::wstring home = Utf8ToWide(std::getenv("HOME"));
  ASSERT_TRUE(WriteFileBytes(home + L"/main.ini", "[uinfo]\napp=tazel\n"));
  // Marker file and registered location now agree on the home folder, and it must be turned down
  // all the same.
  ASSERT_TRUE(WriteRegistryText(RegistryHive::kCurrentUser, UninstallKeyPath(), "InstallLocation",
                                WideToUtf8(home) + "/"));
  EXPECT_EQ(PreviousInstallDir(), L"");
  RemoveFile(home + L"/main.ini");
  // The entry is emptied so that a later test does not find the home folder registered.
  WriteRegistryText(RegistryHive::kCurrentUser, UninstallKeyPath(), "InstallLocation", "");
}

}  // namespace
