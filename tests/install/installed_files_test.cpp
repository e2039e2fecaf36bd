#include "install/files/installed_files.h"

#include <gtest/gtest.h>

#include "sys/files.h"
#include "sys/path.h"
#include "sys/text.h"
#include "tests/test_environment.h"

namespace {

InstalledFiles Sample() {
  InstalledFiles record;
  record.folders = {L"bin", L"bin/\u6570\u636e dir"};
  // Sizes and checksums at their edges: 123456789012 does not fit in 32 bits, 0x0badf00d must keep
  // its leading zero, a zero checksum still prints as eight digits, and the last row holds both
  // maxima.
  record.files = {{L"main.exe", 123456789012ull, 0x0badf00du},
                  {L"bin/\u6570\u636e dir/a b.dll", 0, 0u},
                  {L"z", UINT64_MAX, 0xffffffffu}};
  return record;
}

bool Same(const InstalledFiles& a, const InstalledFiles& b) {
  // Comparing the counts first keeps the loop's index valid for both lists.
  if (a.folders != b.folders || a.files.size() != b.files.size()) return false;
  for (std::size_t i = 0; i < a.files.size(); ++i) {
    if (a.files[i].path != b.files[i].path || a.files[i].size != b.files[i].size ||
        a.files[i].crc32 != b.files[i].crc32) {
      return false;
    }
  }
  return true;
}

TEST(InstalledFilesTest, PathsAreRecordedWithSlashesAndNoTrailingOne) {
  const bool windows = kPathSeparatorChar == L'\\';
  struct Case {
    const wchar_t* path;
    const wchar_t* recorded;
  } cases[] = {
      {L"bin/app.exe", L"bin/app.exe"},
      {L"bin/sub//", L"bin/sub"},
      // A backslash separates folders only where the system says so.
      {L"bin\\sub\\", windows ? L"bin/sub" : L"bin\\sub\\"},
      {L"/", L""},
      {L"", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(RecordPath(c.path), c.recorded) << WideToUtf8(c.path);
}

TEST(InstalledFilesTest, FoldersOnTheWayComeParentsFirst) {
  struct Case {
    const wchar_t* path;
    bool folder;
    std::vector<std::wstring> folders;
  } cases[] = {
      {L"app.exe", false, {}},
      {L"bin/app.exe", false, {L"bin"}},
      {L"bin/sub/app.exe", false, {L"bin", L"bin/sub"}},
      {L"bin", true, {L"bin"}},
      {L"bin/sub", true, {L"bin", L"bin/sub"}},
      {L"", true, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RecordFoldersOf(c.path, c.folder), c.folders) << WideToUtf8(c.path) << " " << c.folder;
  }
}

TEST(InstalledFilesTest, RecordPathsBecomeThisSystemsPaths) {
  const std::wstring sep(1, kPathSeparatorChar);
  EXPECT_EQ(NativeRelativePath(L"bin/sub/a b.dll"), L"bin" + sep + L"sub" + sep + L"a b.dll");
  EXPECT_EQ(NativeRelativePath(L"main.exe"), L"main.exe");
}

TEST(InstalledFilesTest, TextFormIsStableAndRoundTrips) {
  std::string text = FormatInstalledFiles(Sample());
  EXPECT_EQ(text,
            "tazel-installed-files 1\n"
            "D bin\n"
            "D bin/\xe6\x95\xb0\xe6\x8d\xae dir\n"
            "F 123456789012 0badf00d main.exe\n"
            "F 0 00000000 bin/\xe6\x95\xb0\xe6\x8d\xae dir/a b.dll\n"
            "F 18446744073709551615 ffffffff z\n");
  auto parsed = ParseInstalledFiles(text);
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(Same(*parsed, Sample()));
  // The header alone is a valid record of nothing, unlike the empty text refused below.
  auto empty = ParseInstalledFiles("tazel-installed-files 1\n");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->files.empty() && empty->folders.empty());
}

TEST(InstalledFilesTest, AnyBadLineRejectsTheWholeRecord) {
  const char* const kBadTexts[] = {
      "",
      "tazel-installed-files 2\n",
      "F 1 00000000 a\n",                                   // no header
      "tazel-installed-files 1",                            // cut off before its line end
      "tazel-installed-files 1\r\n",
      "tazel-installed-files 1\nF 1 00000000 a\nF 2 0000",  // cut off mid-line
  };
  for (const char* text : kBadTexts) EXPECT_FALSE(ParseInstalledFiles(text)) << "accepted: " << text;
  // Each line after a good header and a good line.
  const char* const kBadLines[] = {
      "F 1 00000000 ",  "F 1 0000000 a",    "F 1 0000000A a",   "F 1 0000000g a",
      "F -1 00000000 a", "F +1 00000000 a", "F 18446744073709551616 00000000 a",
      "F 1 00000000",   "F  1 00000000 a",  "F 1 00000000 /etc/passwd",
      "F 1 00000000 a/../../b", "F 1 00000000 ./a", "F 1 00000000 a//b", "F 1 00000000 a/",
      "F 1 00000000 a\\b", "F 1 00000000 a\tb", "F 1 00000000 a\x7f",
      "F 1 00000000 \xff\xfe",  // not UTF-8
      "D ",             "D /abs",           "D ..",             "D a/",
      "X 1 00000000 a", "",
  };
  for (const char* line : kBadLines) {
    // The good line ahead shows that the parser does not hand back what it read before the fault.
    // The empty row becomes a blank line here, which is refused too.
    std::string text = std::string("tazel-installed-files 1\nF 1 00000000 good\n") + line + "\n";
    EXPECT_FALSE(ParseInstalledFiles(text)) << "accepted: " << line;
  }
}

TEST(InstalledFilesTest, WriteThenReadBesideMainIni) {
  ScopedTempDir dir;
  EXPECT_FALSE(ReadInstalledFiles(dir.path()));
  ASSERT_TRUE(WriteInstalledFiles(dir.path(), Sample()));
  auto read = ReadInstalledFiles(dir.path());
  ASSERT_TRUE(read);
  EXPECT_TRUE(Same(*read, Sample()));
  // A record the next run could not read is never written.
  InstalledFiles bad;
  bad.files.push_back({L"../outside", 1, 1});
  EXPECT_FALSE(WriteInstalledFiles(dir.path(), bad));
  // The refused write leaves the earlier record readable.
  EXPECT_TRUE(ReadInstalledFiles(dir.path()));
  EXPECT_EQ(ListFolder(dir.path()).size(), 1u);  // no temporary left behind
  // Written directly, since WriteInstalledFiles takes a record and not raw text: a file cut off
  // mid-line must read as no record.
  ASSERT_TRUE(WriteFileBytes(dir.path() + kInstalledFilesName, "tazel-installed-files 1\nF 1"));
  EXPECT_FALSE(ReadInstalledFiles(dir.path()));
}

}  // namespace
