#include <gtest/gtest.h>

#include "sys/path.h"

TEST(PathTest, SamePathComparesAsTheFileSystemDoes) {
  // The file system ignores letter case; the names are not normalised.
  EXPECT_TRUE(SamePath(L"C:\\Users\\Ann\\Tazel\\", L"c:\\users\\ANN\\tazel\\"));
  EXPECT_FALSE(SamePath(L"C:\\Users\\Ann\\Tazel\\", L"C:/Users/Ann/Tazel/"));
  EXPECT_FALSE(SamePath(L"C:\\Tazel\\", L"C:\\Tazel2\\"));
}
