#include "install/archive/package_limits.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(PackageLimitsTest, PackageSizeLimits) {
  const std::uint64_t MiB = 1024 * 1024, max = 4096 * MiB;
  struct Case {
    std::uint64_t declared, archive;
    PackageSize expected;
  } cases[] = {
      {0, 22, PackageSize::kWithin},
      {max, 2048 * MiB, PackageSize::kWithin},
      {max + 1, max, PackageSize::kTooLarge},
      {UINT64_MAX, 1, PackageSize::kTooLarge},
      {60 * MiB, 1000, PackageSize::kWithin},  // small: the ratio is not judged
      {100 * MiB, 2 * MiB, PackageSize::kWithin},
      {100 * MiB, MiB, PackageSize::kTooExpanded},
      {100 * MiB, 0, PackageSize::kTooExpanded},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JudgePackageSize(c.declared, c.archive, max), c.expected) << c.declared << " / " << c.archive;
  }
}

}  // namespace
