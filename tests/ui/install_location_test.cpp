/*
 * Checks free-space text for a table of byte counts, mostly at unit boundaries.
 */
#include "ui/install_location.h"

#include <gtest/gtest.h>

namespace {

TEST(InstallLocationTest, FreeSpaceUnits) {
  struct Case {
    std::uint64_t bytes;
    // Exactly 1024 of a unit stays in that unit; 1025 bytes already reads 1.00 KB.
    const wchar_t* text;
  } cases[] = {
      {5368709120ull, L"5.00 GB"}, {1073741824ull, L"1024.00 MB"}, {1048576ull, L"1024.00 KB"},
      {1025ull, L"1.00 KB"},       {1024ull, L"1024.00 B"},        {0ull, L"0.00 B"},
      {40285798809ull, L"37.52 GB"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFreeSpace(c.bytes), c.text) << c.bytes;
}

}  // namespace
