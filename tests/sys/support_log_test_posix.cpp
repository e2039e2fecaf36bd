// The support log in a temporary folder that other local users can write
// to (TMPDIR=/tmp): a name they placed there first never redirects it.
#include "sys/support_log.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "sys/files.h"
#include "tests/test_environment.h"

namespace {

TEST(SupportLogPosixTest, APlantedLinkOrForeignFileIsNeverWritten) {
  ScopedTempDir temp;
  const std::wstring victim = temp.path() + L"victim";
  ASSERT_TRUE(WriteFileBytes(victim, "mine\n"));
  struct Case {
    const char* what;
    bool link;
  } cases[] = {{"a symbolic link to the user's file", true}, {"a fifo (no hang)", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring path = temp.path() + L"planted.log";
    RemoveFile(path);
    if (c.link) {
      ASSERT_EQ(::symlink(NativePath(victim).c_str(), NativePath(path).c_str()), 0);
    } else {
      ASSERT_EQ(::mkfifo(NativePath(path).c_str(), 0666), 0);
    }
    SupportLogRef log = SupportLog::Open(path);
    log->Write("install job: folder /home/someone");
    EXPECT_EQ(ReadFileBytes(victim).value_or(""), "mine\n");
  }
  // A second name of the user's file (a hard link) is not written either.
  const std::wstring hard = temp.path() + L"hard.log";
  ASSERT_EQ(::link(NativePath(victim).c_str(), NativePath(hard).c_str()), 0);
  SupportLog::Open(hard)->Write("install job: folder /home/someone");
  EXPECT_EQ(ReadFileBytes(victim).value_or(""), "mine\n");
  // A fresh log is the user's alone.
  const std::wstring own = temp.path() + L"own.log";
  SupportLog::Open(own)->Write("hello");
  struct stat st;
  ASSERT_EQ(::stat(NativePath(own).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(ReadFileBytes(own).value_or("").find("hello"), std::string::npos);
}

}  // namespace
