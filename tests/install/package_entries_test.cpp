// The entries file: what is read from it, and how the spans of the items
// to fetch are joined into ranges.
#include "install/package/package_entries.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

TEST(PackageEntriesTest, ParsesOnlyWholeOrderedListsWithinThePackage) {
  const std::string sha(64, 'a');
  const std::string line1 = "0 100 8 0000abcd 80 200 " + sha + " 3 81a40000 58a16000 01804f2866 a b.txt\n";
  const std::string line2 = "100 50 0 00000001 20 20 " + sha + " 0 00000000 58a16000 - lib/c\n";
  const std::string header = "tazel-package-entries 1\n";
  std::optional<std::vector<PackageEntry>> good = ParsePackageEntries(header + line1 + line2, 150);
  ASSERT_TRUE(good);
  ASSERT_EQ(good->size(), 2u);
  EXPECT_EQ((*good)[0].name, "a b.txt");  // the rest of the line, blanks and all
  EXPECT_EQ((*good)[0].crc, 0xabcdu);
  EXPECT_EQ((*good)[0].attributes, 0x81a40000u);
  EXPECT_EQ((*good)[0].timestamp, (std::vector<unsigned char>{1, 0x80, 0x4f, 0x28, 0x66}));
  EXPECT_TRUE((*good)[1].timestamp.empty());
  EXPECT_EQ((*good)[1].offset, 100u);
  const struct {
    const char* what;
    std::string text;
    std::uint64_t packageSize;
  } bad[] = {
      {"no header", line1, 150},
      {"cut off", header + line1 + line2.substr(0, line2.size() - 1), 150},
      {"past the package", header + line1 + line2, 149},
      {"out of order", header + line2 + line1, 150},
      {"overlapping", header + line1 + "99" + line2.substr(3), 150},
      {"short hash", header + "0 100 8 0000abcd 80 200 abc 3 81a40000 58a16000 - x\n", 150},
      {"no name", header + "0 100 8 0000abcd 80 200 " + sha + " 3 81a40000 58a16000 - \n", 150},
      {"an odd timestamp", header + "0 100 8 0000abcd 80 200 " + sha + " 3 81a40000 58a16000 123 x\n", 150},
      {"compressed beyond its span", header + "0 10 8 0000abcd 80 200 " + sha + " 3 81a40000 58a16000 - x\n", 150},
  };
  for (const auto& c : bad) EXPECT_FALSE(ParsePackageEntries(c.text, c.packageSize)) << c.what;
}

TEST(PackageEntriesTest, NeighboursCloserThanTheGapAreOneRange) {
  std::vector<PackageEntry> entries(4);
  const std::uint64_t layout[4][2] = {{0, 10}, {10, 10}, {100, 10}, {5000, 10}};
  for (int i = 0; i < 4; ++i) {
    entries[i].offset = layout[i][0];
    entries[i].span = layout[i][1];
  }
  const std::vector<ByteSpan> spans = JoinSpans(entries, {0, 1, 2, 3}, 100);
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].first, 0u);
  EXPECT_EQ(spans[0].length, 110u);
  EXPECT_EQ(spans[1].first, 5000u);
  EXPECT_EQ(JoinSpans(entries, {1, 3}, 0).size(), 2u);
}

}  // namespace
