// The Linux desktop entries as the freedesktop tools read them: valid,
// ASCII desktop IDs, the product icon in the icon theme, the uninstaller
// kept out of the application list.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "install/registration/shortcuts.h"
#include "product/profile.h"
#include "sys/files.h"
#include "sys/os.h"
#include "sys/path.h"
#include "sys/posix_env.h"
#include "sys/text.h"
#include "tests/test_environment.h"

namespace {

// desktop-file-validate's verdict: its output, empty when the file is clean.
std::string Validate(const std::wstring& file) {
  std::string command = "desktop-file-validate '" + WideToUtf8(file) + "' 2>&1";
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    int status = ::pclose(pipe);
    if (status != 0 && output.empty()) output = "exit status " + std::to_string(status);
  }
  return output;
}

TEST(DesktopEntryTest, ValidEntriesWithIconCategoriesAndAsciiIds) {
  if (std::system("desktop-file-validate --help >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "desktop-file-validate is not installed (scripts/setup.sh installs it)";
  }
  ScopedTempDir temp;
  InstallContext context;
  context.installDir = temp.path() + L"My \"Apps\" $HOME" + kPathSeparator;  // quoting matters
  CreateDirectoryTree(QueryDesktopFolder() + kPathSeparator);
  CreateShortcuts(context);
  ShortcutPlan plan = PlanShortcuts(context);

  // Every size the icon theme expects, each a PNG of its own size.
  const std::vector<std::wstring> icons = ProductIconPaths();
  ASSERT_EQ(icons.size(), 4u);
  const wchar_t* sizes[] = {L"48x48", L"64x64", L"128x128", L"256x256"};
  for (std::size_t i = 0; i < icons.size(); ++i) {
    EXPECT_EQ(icons[i], Utf8ToWide(XdgDataHome()) + L"/icons/hicolor/" + sizes[i] + L"/apps/" +
                            kIconName + L".png");
    std::string png = ReadFileBytes(icons[i]).value_or("");
    ASSERT_GT(png.size(), 24u) << WideToUtf8(icons[i]);
    const unsigned side = static_cast<unsigned>(std::stoul(WideToUtf8(sizes[i])));
    EXPECT_EQ(static_cast<unsigned char>(png[18]) * 256u + static_cast<unsigned char>(png[19]), side);
  }
  EXPECT_EQ(DirectoryPart(plan.startMenuShortcut), Utf8ToWide(XdgDataHome()) + L"/applications/");

  for (const std::wstring& file : {plan.desktopShortcut, plan.startMenuShortcut, plan.uninstallShortcut}) {
    SCOPED_TRACE(WideToUtf8(file));
    for (wchar_t c : FileNamePart(file)) EXPECT_LT(static_cast<unsigned>(c), 128u);
    EXPECT_EQ(Validate(file), "");
    std::string text = ReadFileBytes(file).value_or("");
    EXPECT_NE(text.find("\nIcon=" + WideToUtf8(kIconName) + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nStartupWMClass=" + WideToUtf8(kStartupWmClass) + "\n"), std::string::npos);
    bool uninstall = file == plan.uninstallShortcut;
    EXPECT_NE(text.find(uninstall ? "\nName=\u5378\u8f7d" : "\nName="), std::string::npos) << text;
    EXPECT_NE(text.find(uninstall ? "\nCategories=Settings;\n"
                                  : "\nCategories=" + WideToUtf8(kDesktopCategories) + "\n"),
              std::string::npos)
        << text;
  }
  EXPECT_EQ(FileNamePart(plan.startMenuShortcut), std::wstring(kProductIdW) + L".desktop");
  EXPECT_EQ(FileNamePart(plan.uninstallShortcut), std::wstring(kProductIdW) + L"-uninstall.desktop");
}

}  // namespace
