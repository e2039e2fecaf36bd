#include "install/registration/shortcuts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "product/profile.h"
#include "sys/files.h"
#include "sys/os.h"
#include "sys/path.h"
#include "tests/test_environment.h"

namespace {

TEST(ShortcutTest, MadeAndReplacedInTheirFolders) {
  ScopedTempDir temp;
  InstallContext context;
  context.installDir = temp.path() + L"inst dir" + kPathSeparator;
  ShortcutPlan plan = PlanShortcuts(context);
  EXPECT_EQ(plan.productExe, context.installDir + kMainExe);
  const ShortcutNaming naming = PlatformShortcutNaming();
  EXPECT_EQ(FileNamePart(plan.desktopShortcut), naming.productFile + kShortcutExtension);
  EXPECT_EQ(plan.uninstallShortcut, plan.startMenuFolder + naming.uninstallFile + kShortcutExtension);
  EXPECT_EQ(plan.uninstallName, std::wstring(L"\u5378\u8f7d") + kDisplayName);  // 卸载泰泽文字识别
  CreateDirectoryTree(DirectoryPart(plan.desktopShortcut));
  CreateShortcuts(context);
  CreateShortcuts(context);  // a second run replaces, never adds copies
  EXPECT_TRUE(PathExists(plan.desktopShortcut));
  EXPECT_TRUE(PathExists(plan.startMenuShortcut));
  EXPECT_TRUE(PathExists(plan.uninstallShortcut));
  // The common software folder (Windows only: the shared desktop) belongs
  // to another program: never created by us, but used when it is there.
  if (plan.commonSoftwareFolder.empty()) return;
  // Remembered so that only a folder made by this test is removed at the end.
  const bool existed = IsDirectory(plan.commonSoftwareFolder);
  if (!existed) {
    EXPECT_FALSE(IsDirectory(plan.commonSoftwareFolder));
    EXPECT_FALSE(PathExists(plan.commonSoftwareShortcut));
    ASSERT_TRUE(CreateDirectoryTree(plan.commonSoftwareFolder));
    // The earlier runs found no folder here, so another one is needed to make this shortcut.
    CreateShortcuts(context);
  }
  EXPECT_TRUE(PathExists(plan.commonSoftwareShortcut));
  RemoveFile(plan.commonSoftwareShortcut);
  std::error_code ignored;
  // Removes the folder only if it is empty; with an error code it reports failure without
  // throwing.
  if (!existed) std::filesystem::remove(std::filesystem::path(plan.commonSoftwareFolder), ignored);
}

}  // namespace
