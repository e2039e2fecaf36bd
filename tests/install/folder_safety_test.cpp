#include "install/registration/folder_safety.h"

#include <gtest/gtest.h>

#include "install/files/installed_files.h"
#include "install/registration/previous_install.h"
#include "install/registration/registration.h"
#include "sys/files.h"
#include "sys/path.h"
#include "sys/registry.h"
#include "sys/text.h"
#include "tests/test_environment.h"

namespace {

const std::wstring kSep = kPathSeparator;
// An absolute root of the platform.
const std::wstring kRoot = kPathSeparatorChar == L'/' ? L"/" : L"C:\\";

std::wstring Path(std::initializer_list<const wchar_t*> names) {
  std::wstring path = kRoot;
  for (const wchar_t* name : names) path += std::wstring(name) + kSep;
  return path;
}

TEST(FolderSafetyTest, PathRules) {
  ProtectedFolders p;
  p.home = Path({L"home", L"u"});
  // These refuse only the folder itself, while an entry in trees refuses everything below it as
  // well. The empty entry must match nothing: the empty path in the cases still has to come out as
  // kNotAbsolute.
  p.exact = {Path({L"home", L"u", L"Documents"}), Path({L"apps"}), L""};
  p.trees = {Path({L"sys"})};
  struct Case {
    std::wstring folder;
    FolderRefusal expected;
  } cases[] = {
      {kRoot, FolderRefusal::kDriveRoot},
      {Path({L".."}), FolderRefusal::kDriveRoot},
      {Path({L"home", L".."}), FolderRefusal::kDriveRoot},
      {Path({L"home", L"u"}), FolderRefusal::kHomeFolder},
      {kRoot + L"home" + kSep + L"u", FolderRefusal::kHomeFolder},  // without its separator
      {Path({L"home", L".", L"u", L"x", L".."}), FolderRefusal::kHomeFolder},
      {kRoot + L"home" + kSep + kSep + L"u" + kSep + kSep, FolderRefusal::kHomeFolder},
      {Path({L"home", L"u", L"TazelTool"}), FolderRefusal::kNone},
      {Path({L"home", L"u", L"Documents"}), FolderRefusal::kSystemFolder},
      {Path({L"home", L"u", L"Documents", L"TazelTool"}), FolderRefusal::kNone},
      {Path({L"apps"}), FolderRefusal::kSystemFolder},
      {Path({L"apps", L"TazelTool"}), FolderRefusal::kNone},  // a new folder in a known one
      {Path({L"sys"}), FolderRefusal::kSystemFolder},
      {Path({L"sys", L"deep", L"TazelTool"}), FolderRefusal::kSystemFolder},  // anywhere inside
      {Path({L"sys", L"..", L"TazelTool"}), FolderRefusal::kNone},
      {Path({L"system"}), FolderRefusal::kNone},  // a name that only begins like one
      {L"relative" + kSep, FolderRefusal::kNotAbsolute},
      {L"", FolderRefusal::kNotAbsolute},
  };
  // Dots and doubled separators are resolved before comparing. "home/./u/x/.." comes down to
  // home/u and is refused, "sys/../TazelTool" leaves the protected tree and is accepted, and ".."
  // at the root stays at the root.
  for (const Case& c : cases) {
    EXPECT_EQ(JudgeFolderPath(c.folder, p), c.expected) << WideToUtf8(c.folder);
  }
  EXPECT_STREQ(FolderRefusalReason(FolderRefusal::kNone), "");
  EXPECT_STREQ(FolderRefusalReason(FolderRefusal::kHomeFolder), "it is the home folder");
}

const char kUtf16Text[] = "\xff\xfe[\0u\0i\0n\0f\0o\0]\0\n\0a\0p\0p\0=\0t\0a\0z\0e\0l\0\n\0";
// The length is passed because every second byte of the text is zero: built from the pointer
// alone, the string would end after "[", at three bytes. The 1 taken off is the literal's own
// terminator; the last written zero belongs to the newline.
const std::string kUtf16MainIni(kUtf16Text, sizeof kUtf16Text - 1);

// What is in the folder: nothing, or an install of ours, or it is refused.
TEST(FolderSafetyTest, ContentRules) {
  ScopedTempDir temp;
  const std::wstring& t = temp.path();
  const std::string ours = "[info]\nsetup=x\n[uinfo]\nmid=0\napp=tazel\n";
  // The app line counts only under [uinfo]: "app elsewhere" has the right line under [info] and is
  // refused. Case and blanks around names and values make no difference.
  struct Case {
    const wchar_t* name;
    std::vector<std::pair<std::wstring, std::string>> files;  // relative path, content
    FolderRefusal expected;
  } cases[] = {
      {L"missing", {}, FolderRefusal::kNone},
      {L"with our main.ini", {{L"main.ini", ours}, {L"tazel", "x"}}, FolderRefusal::kNone},
      {L"with the record", {{L"installed_files.lst", "tazel-installed-files 1\n"}, {L"a", "x"}},
       FolderRefusal::kNone},
      {L"user files", {{L"thesis.txt", "mine"}}, FolderRefusal::kForeignContent},
      {L"another product", {{L"main.ini", "[uinfo]\napp=other\n"}, {L"b", "x"}},
       FolderRefusal::kForeignContent},
      {L"app elsewhere", {{L"main.ini", "[info]\napp=tazel\n"}}, FolderRefusal::kForeignContent},
      {L"spaced and cased", {{L"main.ini", "[ UINFO ]\r\n App = tazel \r\n"}}, FolderRefusal::kNone},
      // The system's profile calls may write UTF-16.
      {L"utf-16", {{L"main.ini", kUtf16MainIni}}, FolderRefusal::kNone},
  };
  for (const Case& c : cases) {
    const std::wstring folder = t + c.name + kSep;
    // A case without files leaves its folder uncreated, which is how "missing" gets its meaning;
    // the empty folder is tested after the loop.
    if (!c.files.empty()) {
      ASSERT_TRUE(CreateSingleDirectory(folder));
    }
    for (const auto& [name, content] : c.files) ASSERT_TRUE(WriteFileBytes(folder + name, content));
    EXPECT_EQ(JudgeInstallFolder(folder), c.expected) << c.name;
  }
  ASSERT_TRUE(CreateSingleDirectory(t + L"empty"));
  EXPECT_EQ(JudgeInstallFolder(t + L"empty"), FolderRefusal::kNone);
  ASSERT_TRUE(WriteFileBytes(t + L"a file", "x"));
  EXPECT_EQ(JudgeInstallFolder(t + L"a file" + kSep), FolderRefusal::kNotAFolder);
  // A main.ini that is a folder is no record.
  ASSERT_TRUE(CreateSingleDirectory(t + L"odd"));
  ASSERT_TRUE(CreateSingleDirectory(t + L"odd" + kSep + L"main.ini"));
  EXPECT_EQ(JudgeInstallFolder(t + L"odd"), FolderRefusal::kForeignContent);
}

// The uninstall entry is the user's to write: its folder is gone over again
// only when it holds this product's main.ini and may be an install folder.
TEST(FolderSafetyTest, PreviousFolderOnlyWhenItHoldsOurInstall) {
  ScopedTempDir temp;
  const std::wstring& t = temp.path();
  const std::string key = UninstallKeyPath();
  // An ASSERT inside the lambda leaves only the lambda, so the test goes on after a failed write.
  auto point_at = [&](const std::wstring& folder) {
    ASSERT_TRUE(WriteRegistryText(RegistryHive::kCurrentUser, key, "InstallLocation", WideToUtf8(folder)));
  };
  const std::wstring ours = t + L"ours" + kSep;
  ASSERT_TRUE(CreateSingleDirectory(ours));
  ASSERT_TRUE(WriteFileBytes(ours + L"main.ini", "[uinfo]\napp=tazel\n"));
  ASSERT_TRUE(WriteFileBytes(ours + L"tazel", "x"));
  point_at(ours);
  EXPECT_EQ(PreviousInstallDir(), ours);

  const std::wstring other = t + L"other" + kSep;
  ASSERT_TRUE(CreateSingleDirectory(other));
  ASSERT_TRUE(WriteFileBytes(other + L"data.txt", "x"));
  point_at(other);
  EXPECT_EQ(PreviousInstallDir(), L"");
  // A record of installed files alone is not enough: main.ini is asked for.
  ASSERT_TRUE(WriteFileBytes(other + kInstalledFilesName, "tazel-installed-files 1\n"));
  // The entry still points to this folder, so only the added record could have changed the answer.
  EXPECT_EQ(PreviousInstallDir(), L"");

  // Blanks the entry, which would otherwise go on naming a folder inside this test's temporary
  // one.
  WriteRegistryText(RegistryHive::kCurrentUser, key, "InstallLocation", "");
}

}  // namespace
