#include "sys/os.h"

#include <gtest/gtest.h>

#include "sys/files.h"
#include "sys/path.h"
#include "sys/text.h"
#include "tests/test_environment.h"

namespace {

// The name is found in two steps, and the build matters just for code 5. Codes 0 to 3 give winXP
// and code 4 gives win7, which is also where 4.0, 6.3 and 10.0 end up. For code 5 the low 16 bits
// of the build decide: 0xF0004A61 becomes 0x4A61 = 19041 and gives win10, while comparing the
// whole number with 22000 would give win11.
TEST(OsTest, VersionCodesAndNames) {
  struct Case {
    unsigned major, minor;
    std::uint32_t build;
    int code;
    const char* name;
  } cases[] = {
      {5, 0, 0, 0, "winXP"},        {5, 1, 2600, 1, "winXP"},      {5, 2, 3790, 3, "winXP"},
      {6, 0, 6002, 2, "winXP"},     {6, 1, 7601, 4, "win7"},       {6, 2, 19045, 5, "win10"},
      {6, 2, 22000, 5, "win11"},    {6, 2, 0xF0004A61u, 5, "win10"},  // 19041 with flag bits
      {6, 2, 0xF00055F0u, 5, "win11"},                                // 22000 with flag bits
      {10, 0, 22631, 4, "win7"},    {6, 3, 9600, 4, "win7"},       {4, 0, 0, 4, "win7"},
      {6, 2, 0, 5, "win10"},  // build unreadable
  };
  for (const Case& c : cases) {
    int code = WindowsVersionCodeFor(c.major, c.minor);
    EXPECT_EQ(code, c.code) << c.major << "." << c.minor;
    EXPECT_EQ(OsNameFor(code, c.build), c.name) << c.major << "." << c.minor << " " << c.build;
  }
}

TEST(OsTest, OwnExecutableAndFolders) {
  std::wstring directory = QueryOwnDirectory();
  ASSERT_FALSE(directory.empty());
  EXPECT_EQ(directory.back(), kPathSeparatorChar);
  // Joined without a separator in between, which works because the directory ends in one.
  EXPECT_TRUE(PathExists(directory + QueryOwnFileName()));
  EXPECT_EQ(QueryOwnFileVersion(), "1.0.0.3");  // the test programs carry the profile's version

  for (const std::wstring& folder : {QueryTempDirectory(), QueryLocalAppDataDirectory()}) {
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), kPathSeparatorChar);
  }
  int bits = QueryOsBitness();
  EXPECT_TRUE(bits == 32 || bits == 64);
  EXPECT_FALSE(QueryOsName().empty());
}

TEST(OsTest, CreateDirectoryTree) {
  ScopedTempDir temp;
  const std::wstring sep = kPathSeparator;
  ASSERT_TRUE(WriteFileBytes(temp.path() + L"f", "x"));
  struct Case {
    std::wstring path;  // below the temporary folder
    bool made;
  } cases[] = {
      {L"a" + sep + L"b" + sep + L"c", true},
      {L"a" + sep + L"b" + sep + L"c", true},  // already there
      {L"a" + sep + L"d" + sep, true},         // a trailing separator
      {L"f", false},                           // a file, not a folder
      {L"f" + sep + L"sub", false},            // a file in the way of the tree
      {L"f" + sep + L"sub" + sep + L"deeper", false},
  };
  // The cases share one folder and run in order: the second repeats the first, and the third adds
  // to the "a" it made.
  for (const Case& c : cases) {
    EXPECT_EQ(CreateDirectoryTree(temp.path() + c.path), c.made) << WideToUtf8(c.path);
    // The result has to agree with the disk. For "f" both are false although the path exists,
    // since it is a file.
    EXPECT_EQ(IsDirectory(temp.path() + c.path), c.made) << WideToUtf8(c.path);
  }
  EXPECT_FALSE(CreateDirectoryTree(L""));
}

TEST(OsTest, CreateFoldersForFileMakesTheFoldersAboveTheFile) {
  ScopedTempDir temp;
  const std::wstring sep = kPathSeparator;
  const std::wstring deep = temp.path() + L"x" + sep + L"y" + sep + L"z";
  CreateFoldersForFile(deep + sep + L"file.bin");
  EXPECT_TRUE(IsDirectory(deep));
  // The last part of the path is taken as the file's name and is not created, neither as a folder
  // nor otherwise.
  EXPECT_FALSE(IsDirectory(deep + sep + L"file.bin"));
  CreateFoldersForFile(deep + sep + L"again.bin");  // already there: nothing to do
  EXPECT_TRUE(IsDirectory(deep));
}

TEST(OsTest, FreeSpaceOfAFolderThatDoesNotExistYet) {
  ScopedTempDir temp;
  std::uint64_t bytes = 0;
  // Windows asks for the volume ('C:'); Linux walks up to an existing folder.
  std::wstring volume = temp.path().substr(0, 2);
  // A second character of ':' marks a Windows path, and the volume alone is asked. Otherwise the
  // probe lies two missing levels down, so the query has to climb twice to reach the temporary
  // folder.
  std::wstring probe = volume[1] == L':' ? volume : temp.path() + L"not" + kPathSeparator + L"yet";
  EXPECT_TRUE(QueryFreeSpace(probe, &bytes));
  EXPECT_GT(bytes, 0u);
}

}  // namespace
