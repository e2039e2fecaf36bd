// Read errors where the C library reports them: a failed read is never
// taken for a shorter file.
#include "sys/files.h"

#include <gtest/gtest.h>

#include "tests/test_environment.h"

namespace {

TEST(PosixFileTest, AReadErrorIsNoShorterFile) {
  ScopedTempDir temp;
  // Open only for writing: every read fails.
  ScopedFile out = OpenFile(temp.path() + L"record", "ab");
  ASSERT_TRUE(out && std::fputs("0123456789", out.get()) >= 0 && std::fflush(out.get()) == 0);
  EXPECT_FALSE(ReadOpenFile(out.get()));
  // A folder opens, and its reads fail.
  ScopedFile folder = OpenFile(temp.path(), "rb");
  ASSERT_TRUE(folder);
  EXPECT_FALSE(ReadOpenFile(folder.get(), 100));
  EXPECT_FALSE(ReadSmallFile(temp.path()));
}

}  // namespace
