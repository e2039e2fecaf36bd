/*
 * Sets up an install folder whose record names files reached through symbolic links, runs the
 * removal and checks both ends of the links. The targets lie in a sibling folder of the same
 * temporary directory, so a removal that followed a link would show as lost bytes there. The
 * result's lists must then name what was left in place.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "install/installed_files.h"
#include "install/remove_installation.h"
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

}  // namespace
