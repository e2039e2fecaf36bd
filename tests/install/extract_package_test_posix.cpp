// Linux specifics of extraction: permission bits, links, times.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "install/archive/extract_package.h"
#include "sys/files.h"
#include "sys/text.h"
#include "tests/install/file_checks_posix.h"
#include "tests/install/zip_writer.h"
#include "tests/test_environment.h"

namespace {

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
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(st.st_mtime, 1700000000);
  EXPECT_EQ(StatOf(temp.path() + L"data.txt").st_mode & 07777, 0600u);
  st = StatOf(temp.path() + L"lib.so");
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(ReadFileBytes(temp.path() + L"lib.so").value_or(""), "lib.so.1");
  EXPECT_TRUE(S_ISREG(StatOf(temp.path() + L"win.txt").st_mode));
}

TEST(ExtractPosixTest, ALinkAtTheTargetIsReplacedNotFollowed) {
  ScopedTempDir temp;
  std::wstring inst = temp.path() + L"inst/";
  ASSERT_EQ(mkdir(WideToUtf8(inst).c_str(), 0755), 0);
  ASSERT_TRUE(WriteFileBytes(temp.path() + L"outside.txt", "keep"));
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

TEST(ExtractPosixTest, OwnerBitsAsStoredOthersAtMostReadAndExecute) {
  struct Case {
    unsigned stored, expected;
  } cases[] = {
      {0100777, 0755}, {0100666, 0644}, {0100700, 0700}, {0104755, 0755}, {0102775, 0755},
      {0101777, 0755}, {0100720, 0700}, {0100602, 0600}, {0100444, 0444}, {0100070, 0050},
  };
  ScopedTempDir temp;
  ZipWriter zip;
  for (const Case& c : cases) {
    ZipEntry e;
    e.name = std::to_string(c.stored);
    e.data = "x";
    e.madeBy = 3;
    e.externalAttributes = c.stored << 16;
    zip.Add(e);
  }
  ASSERT_TRUE(zip.Save(temp.path() + L"p.zip"));
  std::wstring inst = temp.path() + L"inst/";
  ASSERT_TRUE(CreateSingleDirectory(inst));
  ASSERT_TRUE(ExtractPackage(temp.path() + L"p.zip", inst, nullptr).Succeeded());
  for (const Case& c : cases) {
    EXPECT_EQ(StatOf(inst + Utf8ToWide(std::to_string(c.stored))).st_mode & 07777, c.expected)
        << std::oct << c.stored;
  }
}

TEST(ExtractPosixTest, PlantedLinksBelowTheInstallFolderAreNotPassed) {
  ScopedTempDir temp;
  std::wstring inst = temp.path() + L"inst/";
  std::wstring outside = temp.path() + L"outside/";
  ASSERT_TRUE(CreateSingleDirectory(inst));
  ASSERT_TRUE(CreateSingleDirectory(outside));
  ASSERT_TRUE(WriteFileBytes(outside + L"victim.txt", "keep"));
  ASSERT_TRUE(CreateSingleDirectory(inst + L"real"));
  std::string target = WideToUtf8(outside.substr(0, outside.size() - 1));
  ASSERT_EQ(symlink(target.c_str(), WideToUtf8(inst + L"sub").c_str()), 0);
  ASSERT_EQ(symlink(target.c_str(), WideToUtf8(inst + L"real/deep").c_str()), 0);
  const ItemError kLink = ItemError::kThroughLink;
  struct Case {
    const char* name;
    ItemError reason;
  } cases[] = {
      {"sub/victim.txt", kLink}, {"sub/new.txt", kLink},          {"sub/folder/", kLink},
      {"sub/a/b/c.txt", kLink},  {"real/deep/victim.txt", kLink}, {"real/ok.txt", ItemError::kNone},
      // A link to a folder at the target itself counts as the folder.
      {"sub", ItemError::kFolderInTheWay},
  };
  for (const Case& c : cases) {
    ZipWriter zip;
    if (c.name[std::strlen(c.name) - 1] == '/') {
      zip.AddFolder(c.name);
    } else {
      zip.AddFile(c.name, "EVIL");
    }
    ASSERT_TRUE(zip.Save(temp.path() + L"p.zip"));
    ExtractResult result = ExtractPackage(temp.path() + L"p.zip", inst, nullptr);
    if (c.reason != ItemError::kNone) {
      ASSERT_EQ(result.failures.size(), 1u) << c.name;
      EXPECT_EQ(result.failures[0].reason, c.reason) << c.name;
    } else {
      EXPECT_TRUE(result.Succeeded()) << c.name;
    }
    EXPECT_EQ(ReadFileBytes(outside + L"victim.txt").value_or(""), "keep") << c.name;
    EXPECT_FALSE(PathExists(outside + L"new.txt")) << c.name;
    EXPECT_FALSE(PathExists(outside + L"folder")) << c.name;
    EXPECT_FALSE(PathExists(outside + L"a")) << c.name;
  }
}

}  // namespace
