#include <windows.h>

#include <gtest/gtest.h>

#include "install/registration/folder_safety.h"
#include "sys/os.h"
#include "sys/text.h"
#include "tests/test_environment.h"

namespace {

std::wstring Environment(const wchar_t* name) {
  wchar_t buffer[1024];
  DWORD length = GetEnvironmentVariableW(name, buffer, 1024);
  // On success the call returns the length without the terminator, and for a too small buffer the
  // size needed with it. A value of 1024 characters thus yields 1025 and is dropped, as is an
  // unset variable, which yields 0.
  return length && length < 1024 ? std::wstring(buffer, length) : std::wstring();
}

TEST(WindowsFolderSafetyTest, KnownFoldersRootsAndCase) {
  const std::wstring windows = Environment(L"SystemRoot");
  const std::wstring profile = Environment(L"USERPROFILE");
  const std::wstring programs = Environment(L"ProgramFiles");
  // An empty value would shrink the cases built on it to paths such as \System32\, which name no
  // known folder reliably.
  ASSERT_FALSE(windows.empty());
  struct Case {
    std::wstring folder;
    FolderRefusal expected;
  } cases[] = {
      {L"C:\\", FolderRefusal::kDriveRoot},
      {L"c:/", FolderRefusal::kDriveRoot},
      {L"D:\\", FolderRefusal::kDriveRoot},
      {L"\\\\server\\share\\", FolderRefusal::kDriveRoot},
      {L"\\\\?\\C:\\", FolderRefusal::kDriveRoot},
      {L"C:relative\\", FolderRefusal::kNotAbsolute},
      {windows + L"\\", FolderRefusal::kSystemFolder},
      {windows + L"\\System32\\", FolderRefusal::kSystemFolder},
      {windows + L"\\TazelTool\\", FolderRefusal::kSystemFolder},
      {programs + L"\\", FolderRefusal::kSystemFolder},
      {programs + L"\\TazelTool\\", FolderRefusal::kNone},
      {profile + L"\\", FolderRefusal::kHomeFolder},
      {profile, FolderRefusal::kHomeFolder},
  };
  for (const Case& c : cases) EXPECT_EQ(JudgeInstallFolder(c.folder), c.expected) << WideToUtf8(c.folder);
  // Letters in another case name the same folder.
  std::wstring upper = windows;
  for (wchar_t& ch : upper) ch = static_cast<wchar_t>(towupper(ch));
  EXPECT_EQ(JudgeInstallFolder(upper + L"\\SYSTEM32"), FolderRefusal::kSystemFolder);
}

}  // namespace
