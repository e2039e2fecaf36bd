// The support log in the temporary folder on Windows: a link or a second
// name placed there beforehand never redirects it.
#include "sys/support_log.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "sys/files.h"
#include "tests/test_environment.h"

namespace {

TEST(SupportLogWinTest, APlantedHardLinkOrFolderIsNeverWritten) {
  ScopedTempDir temp;
  const std::wstring victim = temp.path() + L"victim";
  ASSERT_TRUE(WriteFileBytes(victim, "mine\n"));
  const std::wstring hard = temp.path() + L"hard.log";
  ASSERT_TRUE(CreateHardLinkW(hard.c_str(), victim.c_str(), nullptr));
  SupportLog::Open(hard)->Write("install job");
  EXPECT_EQ(ReadFileBytes(victim).value_or(""), "mine\n");
  EXPECT_EQ(OpenOwnFileForAppend(temp.path()), nullptr);  // a folder

  const std::wstring own = temp.path() + L"own.log";
  SupportLog::Open(own)->Write("hello");
  SupportLog::Open(own)->Write("again");
  std::string text = ReadFileBytes(own).value_or("");
  EXPECT_NE(text.find("hello"), std::string::npos);
  EXPECT_NE(text.find("again"), std::string::npos);
}

}  // namespace
