#include <gtest/gtest.h>
#include <unistd.h>

#include "install/files/installed_files.h"
#include "install/files/item_file.h"
#include "install/registration/remove_installation.h"
#include "sys/files.h"
#include "sys/os.h"
#include "sys/text.h"
#include "tests/test_environment.h"

namespace {

// Links inside the install folder, wherever the record says files were:
// nothing is removed through them, nor are they removed.
TEST(PosixRemoveInstallationTest, NeverThroughALink) {
  ScopedTempDir temp;
  const std::wstring dir = temp.path() + L"TazelTool/";
  const std::wstring outside = temp.path() + L"outside/";
  ASSERT_TRUE(CreateDirectoryTree(dir));
  ASSERT_TRUE(CreateDirectoryTree(outside));
  ASSERT_TRUE(WriteFileBytes(outside + L"x.txt", "precious"));
  ASSERT_TRUE(WriteFileBytes(outside + L"file.txt", "precious"));
  const std::string d = WideToUtf8(dir), o = WideToUtf8(outside);
  ASSERT_EQ(::symlink(o.c_str(), (d + "data").c_str()), 0);                 // a folder link
  ASSERT_EQ(::symlink((o + "file.txt").c_str(), (d + "readme.txt").c_str()), 0);  // a file link
  ASSERT_TRUE(WriteFileBytes(dir + L"tazel", "x"));
  InstalledFiles record;
  // The links cover two cases: readme.txt is a link itself, while data/x.txt is a plain name below
  // a linked folder.
  record.files = {{L"tazel", 1, 0}, {L"readme.txt", 1, 0}, {L"data/x.txt", 1, 0}};
  record.folders = {L"data"};
  ASSERT_TRUE(WriteInstalledFiles(dir, record));

  RemovalResult r = RemoveInstallation(dir, {});
  EXPECT_FALSE(PathExists(dir + L"tazel"));
  EXPECT_EQ(ReadFileBytes(outside + L"x.txt").value_or(""), "precious");
  EXPECT_EQ(ReadFileBytes(outside + L"file.txt").value_or(""), "precious");
  EXPECT_EQ(ReadFileBytes(dir + L"readme.txt").value_or(""), "precious");  // the link stays
  // Vectors compare in order, so the kept entries must come out as the record lists them.
  EXPECT_EQ(r.kept, (std::vector<std::wstring>{L"readme.txt", L"data/x.txt"}));
  EXPECT_EQ(r.foldersLeft, std::vector<std::wstring>{L"data"});
  EXPECT_FALSE(r.folderRemoved);
}

// A link at any depth on the way to a recorded file: the walk stops at
// it, whatever real folders lie below it on the other side.
TEST(PosixRemoveInstallationTest, ALinkAtAnyDepthStopsTheWalk) {
  struct Case {
    const char* link;      // relative to the install folder, to outside/
    const char* recorded;  // the record's line, below the link
  } cases[] = {
      {"data", "data/a/x.txt"},
      {"data", "data/a/b/x.txt"},
      {"sub/data", "sub/data/a/x.txt"},
      {"sub/deeper/data", "sub/deeper/data/a/b/x.txt"},
  };
  for (const Case& c : cases) {
    ScopedTempDir temp;
    const std::string d = WideToUtf8(temp.path()) + "TazelTool/";
    const std::string link = c.link, recorded = c.recorded;
    // Behind the link, the rest of the recorded path as real folders.
    const std::string below = recorded.substr(link.size() + 1);
    const std::wstring outsideFile = temp.path() + L"outside/" + Utf8ToWide(below);
    ASSERT_TRUE(CreateDirectoryTree(DirectoryPart(outsideFile)));
    ASSERT_TRUE(WriteFileBytes(outsideFile, "precious"));
    const std::wstring linkPath = Utf8ToWide(d + link);
    ASSERT_TRUE(CreateDirectoryTree(DirectoryPart(linkPath)));
    ASSERT_EQ(::symlink((WideToUtf8(temp.path()) + "outside").c_str(), (d + link).c_str()), 0);
    InstalledFiles record;
    record.files = {{Utf8ToWide(recorded), 1, 0}};
    ASSERT_TRUE(WriteInstalledFiles(Utf8ToWide(d), record));

    RemovalResult r = RemoveInstallation(Utf8ToWide(d), {});
    EXPECT_EQ(ReadFileBytes(outsideFile).value_or(""), "precious") << recorded;
    EXPECT_EQ(r.kept, std::vector<std::wstring>{Utf8ToWide(recorded)}) << recorded;
    EXPECT_TRUE(IsLinkOrReparsePoint(linkPath)) << recorded;
    // The folders behind the link are not ours to remove either.
    EXPECT_TRUE(IsDirectory(DirectoryPart(outsideFile))) << recorded;
    EXPECT_FALSE(r.folderRemoved) << recorded;
  }
}

}  // namespace
