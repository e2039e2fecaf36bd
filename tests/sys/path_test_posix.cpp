#include <gtest/gtest.h>

#include "sys/path.h"

TEST(PathTest, SamePathComparesAsTheFileSystemDoes) {
  // Names differing only in letter case are different files here.
  EXPECT_TRUE(SamePath(L"/home/ann/Tazel/", L"/home/ann/Tazel/"));
  EXPECT_FALSE(SamePath(L"/home/ann/Tazel/", L"/home/ann/tazel/"));
}
