// How much a package may unpack to. The reader stops every item at its
// declared size, so the declared total bounds what an extraction writes;
// this bounds the declared total. Pure function; any thread.
#pragma once

#include <cstdint>

enum class PackageSize {
  kWithin,
  kTooLarge,     // more than the product's limit (profile: max_package_bytes)
  kTooExpanded,  // far more than the archive could hold compressed
};

// Deflate shrinks nothing below about a thousandth, Zstandard (a run of
// one byte) to a few hundred-thousandths; a real package of programs
// stays far above a hundredth whichever its method, so the bound is the
// same for both. Small packages are not judged by the ratio at all.
inline constexpr std::uint64_t kMaxExpansionRatio = 100;
inline constexpr std::uint64_t kRatioJudgedFrom = 64ull * 1024 * 1024;

// The verdict on an archive of `archive_bytes` whose items declare
// `declared_total` bytes in all, against the limit `max_bytes`.
PackageSize JudgePackageSize(std::uint64_t declared_total, std::uint64_t archive_bytes,
                             std::uint64_t max_bytes);
