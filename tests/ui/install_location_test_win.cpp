#include <gtest/gtest.h>

#include <cwctype>

#include "product/install_folder.h"
#include "sys/path.h"
#include "toolkit/win/folder_picker.h"
#include "toolkit/win/win_handles.h"
#include "ui/install_location.h"

// After the SDK's base header, which the folder picker's header brings.
#include <shlobj.h>

namespace {

TEST(WindowsInstallLocationTest, RoamingBaseAndVolume) {
  EXPECT_EQ(DefaultInstallBase(L"C:\\Users\\u\\AppData\\Local\\"), L"C:\\Users\\u\\AppData\\Roaming\\");
  EXPECT_EQ(AppendProductFolder(DefaultInstallBase(L"C:\\Users\\u\\AppData\\Local\\")),
            L"C:\\Users\\u\\AppData\\Roaming\\TazelTool\\");
  // Only the last "Local" changes; a path without one stays.
  EXPECT_EQ(DefaultInstallBase(L"C:\\Local\\Local\\"), L"C:\\Local\\Roaming\\");
  EXPECT_EQ(DefaultInstallBase(L"C:\\Data\\"), L"C:\\Data\\");
  EXPECT_EQ(FreeSpaceProbePath(L"C:\\Apps\\TazelTool\\"), L"C:");
}

// The location rule on what the real picker hands over: the shell's path
// of the chosen item. A drive root keeps its backslash there, and gets no
// second one.
TEST(WindowsInstallLocationTest, PickedDriveRootAndFolder) {
  tk::win::ComScope com;
  struct Case {
    const wchar_t* item;
    const wchar_t* installDir;
  } cases[] = {{L"C:\\", L"C:\\TazelTool\\"}, {L"C:\\windows", L"C:\\windows\\TazelTool\\"}};
  for (const Case& c : cases) {
    PIDLIST_ABSOLUTE item = nullptr;
    ASSERT_EQ(::SHParseDisplayName(c.item, nullptr, &item, 0, nullptr), S_OK);
    std::optional<std::wstring> picked = tk::win::FileSystemPathOf(item);
    ::CoTaskMemFree(item);
    ASSERT_TRUE(picked.has_value());
    std::wstring dir = AppendProductFolder(WithTrailingSeparator(*picked));
    for (wchar_t& ch : dir) ch = static_cast<wchar_t>(::towlower(ch));
    std::wstring expected = c.installDir;
    for (wchar_t& ch : expected) ch = static_cast<wchar_t>(::towlower(ch));
    EXPECT_EQ(dir, expected);
  }
}

}  // namespace
