#include "install/registration/post_install.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sys/files.h"
#include "sys/os.h"
#include "sys/text.h"
#include "tests/test_environment.h"

namespace {

TEST(PostInstallTest, ActionsFollowTheProfile) {
  ScopedTempDir temp;
  InstallContext context;
  context.installDir = temp.path();
  std::vector<std::string> started;
  ProcessActions actions;
  // Only the file name is kept, while the parameters stay whole: post.exe with /quiet becomes
  // "post.exe /quiet", and a hidden start gets " hidden" at its end.
  actions.open = [&](const std::wstring& file, const std::wstring& params, bool hidden) {
    started.push_back(WideToUtf8(FileNamePart(file)) + " " + WideToUtf8(params) +
                      (hidden ? " hidden" : ""));
  };
  actions.registerServer = [&](const std::wstring& dll) {
    started.push_back("register " + WideToUtf8(FileNamePart(dll)));
  };

  RunPostInstallActions(context, PostInstallProfile::FromProductProfile(), actions);
  EXPECT_TRUE(started.empty());  // this product asks for nothing

  PostInstallProfile p;
  p.shellToolExe = L"tool.exe";
  p.menuDll = L"menu.dll";
  p.menuDll64 = L"menu64.dll";
  p.postSetupExe = L"post.exe";
  p.postSetupArgs = L"/quiet";
  // Names are separated by '|' and empty pieces are skipped, so this gives a.dll and b.dll.
  p.registerDlls = L"a.dll||b.dll|";
  p.registerDllsAlways = L"|c.dll";
  context.osBits = 64;
  // The system is 64-bit, but registerDlls64 is still empty, so the registerDlls list is used.
  RunPostInstallActions(context, p, actions);  // tool.exe missing: block skipped
  EXPECT_EQ(started, (std::vector<std::string>{"post.exe /quiet", "register a.dll",
                                                "register b.dll", "register c.dll"}));
  ASSERT_TRUE(WriteFileBytes(temp.path() + L"tool.exe", "x"));
  // Once set, this list replaces registerDlls on 64-bit, so b.dll is expected only on 32-bit;
  // c.dll is registered on both.
  p.registerDlls64 = L"a64.dll";
  p.postSetupExe.clear();
  for (int bits : {64, 32}) {
    // The callbacks append, so the list must be emptied between runs.
    started.clear();
    context.osBits = bits;
    RunPostInstallActions(context, p, actions);
    std::string menu = bits == 64 ? "menu64.dll" : "menu.dll";
    std::string list = bits == 64 ? "register a64.dll" : "register a.dll";
    std::vector<std::string> expected = {"tool.exe relatefile hidden",
                                         "tool.exe regdll=" + WideToUtf8(temp.path()) + menu, list};
    if (bits == 32) expected.push_back("register b.dll");
    expected.push_back("register c.dll");
    EXPECT_EQ(started, expected) << bits;
  }
}

}  // namespace
