// Read errors where the C library reports them: a failed read is never
// taken for a shorter file.
#include "sys/files.h"

#include <gtest/gtest.h>

#include "tests/test_environment.h"

namespace {

TEST(PosixFileTest, AReadErrorIsNoShorterFile) {
  ScopedTempDir temp;
  const std::wstring file = temp.path() + L"record";
  ASSERT_TRUE(WriteFileBytes(file, "0123456789"));
  // Open only for writing: every read fails.
  ScopedFile out = OpenFile(file, "ab");
  ASSERT_TRUE(out);
  EXPECT_FALSE(ReadOpenFile(out.get()));
  // A folder opens, and its reads fail.
  ScopedFile folder = OpenFile(temp.path(), "rb");
  ASSERT_TRUE(folder);
  EXPECT_FALSE(ReadOpenFile(folder.get(), 100));
  EXPECT_FALSE(ReadSmallFile(temp.path()));
}

}  // namespace
