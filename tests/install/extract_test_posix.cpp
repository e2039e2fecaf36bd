// Linux specifics of extraction: permission bits, links, times.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "install/extract_package.h"
#include "sys/text.h"
#include "tests/install/zip_writer.h"
#include "tests/test_environment.h"

namespace {

// lstat rather than stat, so a symbolic link reports itself and not what it points to; the S_ISREG
// checks below depend on this. The call's result is not checked: the structure starts zeroed, so a
// missing path fails S_ISREG instead of giving a random mode.
struct stat StatOf(const std::wstring& path) {
  struct stat st {};
  lstat(WideToUtf8(path).c_str(), &st);
  return st;
}

TEST(ExtractPosixTest, PermissionBitsLinksAndTimes) {
  ScopedTempDir temp;
  std::wstring package = temp.path() + L"p.zip";
  ZipEntry program;
  program.name = "tazel";
  program.data = "#!/bin/sh\n";
  program.madeBy = 3;
  program.externalAttributes = (0104755u) << 16;  // setuid is never restored
  program.centralExtra = ExtendedTimestamp(1700000000);
  ZipEntry data;
  data.name = "data.txt";
  data.data = "d";
  data.madeBy = 3;
  data.externalAttributes = 0100600u << 16;
  ZipEntry link;
  link.name = "lib.so";
  link.data = "lib.so.1";
  link.madeBy = 3;
  // The type bits say symbolic link and the data is the name it points to. The checks below expect
  // a plain file holding those eight bytes, not a link on the disk.
  link.externalAttributes = 0120777u << 16;
  ZipEntry dos;  // made on Windows: default permissions
  dos.name = "win.txt";
  dos.data = "w";
  dos.externalAttributes = 0x20;
  ZipWriter zip;
  zip.Add(program).Add(data).Add(link).Add(dos);
  ASSERT_TRUE(zip.Save(package));
  ASSERT_TRUE(ExtractPackage(package, temp.path(), nullptr).Succeeded());

  struct stat st = StatOf(temp.path() + L"tazel");
  // The mask takes in the setuid, setgid and sticky bits too: a restored 04755 fails here, where a
  // mask of 0777 would hide it.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(st.st_mtime, 1700000000);
  EXPECT_EQ(StatOf(temp.path() + L"data.txt").st_mode & 07777, 0600u);
  st = StatOf(temp.path() + L"lib.so");
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // The stored 0777 belongs to the link and is not carried over, not even cut down to 0755.
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(ReadFileBytes(temp.path() + L"lib.so").value_or(""), "lib.so.1");
  EXPECT_TRUE(S_ISREG(StatOf(temp.path() + L"win.txt").st_mode));
}

TEST(ExtractPosixTest, ALinkAtTheTargetIsReplacedNotFollowed) {
  ScopedTempDir temp;
  std::wstring inst = temp.path() + L"inst/";
  ASSERT_EQ(mkdir(WideToUtf8(inst).c_str(), 0755), 0);
  ASSERT_TRUE(WriteFileBytes(temp.path() + L"outside.txt", "keep"));
  // The link stands where the entry is to go. Opening a.txt for writing would follow it and put
  // "new" into outside.txt, so the item has to take the link's own place in the folder.
  ASSERT_EQ(symlink(WideToUtf8(temp.path() + L"outside.txt").c_str(),
                    WideToUtf8(inst + L"a.txt").c_str()), 0);
  ZipWriter zip;
  zip.AddFile("a.txt", "new");
  ASSERT_TRUE(zip.Save(temp.path() + L"p.zip"));
  EXPECT_TRUE(ExtractPackage(temp.path() + L"p.zip", inst, nullptr).Succeeded());
  EXPECT_EQ(ReadFileBytes(temp.path() + L"outside.txt").value_or(""), "keep");
  EXPECT_EQ(ReadFileBytes(inst + L"a.txt").value_or(""), "new");
  EXPECT_TRUE(S_ISREG(StatOf(inst + L"a.txt").st_mode));
}

}  // namespace
