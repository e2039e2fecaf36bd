#include "install/archive/package_limits.h"

PackageSize JudgePackageSize(std::uint64_t declared_total, std::uint64_t archive_bytes,
                             std::uint64_t max_bytes) {
  if (declared_total > max_bytes) return PackageSize::kTooLarge;
  if (declared_total < kRatioJudgedFrom) return PackageSize::kWithin;
  // declared / archive > ratio, without an overflow.
  if (archive_bytes == 0 || declared_total / archive_bytes >= kMaxExpansionRatio) {
    return PackageSize::kTooExpanded;
  }
  return PackageSize::kWithin;
}
