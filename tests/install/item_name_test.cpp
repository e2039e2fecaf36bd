#include "install/archive/item_name.h"

#include <gtest/gtest.h>

#include "install/archive/extract_package.h"
#include "install/archive/package_limits.h"
#include "sys/files.h"
#include "sys/path.h"
#include "sys/text.h"
#include "tests/install/zip_writer.h"
#include "tests/test_environment.h"

namespace {

// Names one platform cannot write the same way make the package unusable
// on every platform.
TEST(ItemNameTest, PortableNames) {
  struct Case {
    const wchar_t* name;  // normalised, '/' separators
    bool portable;
  } cases[] = {
      {L"a.txt", true},
      {L"dir/", true},
      {L"dir/sub/file.dat", true},
      {L"\u6cf0\u6cfd/\u6587.txt", true},
      {L"console.txt", true},   // only the bare device names
      {L"com10", true},
      {L"lpt0", true},
      {L"a..b", true},
      {L"CON", false},
      {L"con", false},
      {L"aux.txt", false},
      {L"dir/Nul.tar.gz", false},
      {L"COM1", false},
      {L"lpt9.log", false},
      {L"com\u00b9", false},  // a superscript digit counts too
      {L"con .txt", false},
      {L"CONIN$", false},
      {L"file.txt:stream", false},
      {L"a:b/c", false},
      {L"trailing.", false},
      {L"trailing ", false},
      {L"dir./x", false},
      {L"dir /x", false},
      {L"a\tb", false},
      {L"a|b", false},
      {L"what?", false},
      {L"a*", false},
      {L"<a>", false},
      {L"a\"b", false},
      {L"back\\slash", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPortableItemName(c.name, L'/'), c.portable) << WideToUtf8(c.name);
}

TEST(ItemNameTest, PackageSizeLimits) {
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

// The reader refuses the whole archive for one such name or a declared
// total beyond the limit: nothing of it is written.
TEST(ItemNameTest, AnArchiveWithOneBadItemWritesNothing) {
  ScopedTempDir temp;
  const std::wstring dir = temp.path() + L"inst" + kPathSeparator;
  ASSERT_TRUE(CreateSingleDirectory(dir));
  ZipEntry huge;
  huge.name = "huge.bin";
  huge.data = "x";
  huge.declaredSize = 0x7fffffffffffll;
  struct Case {
    const char* name;
    ZipEntry bad;
  } cases[] = {{"device", {"aux.txt", "a"}}, {"stream", {"a.txt:hidden", "a"}},
               {"trailing dot", {"dir./b.txt", "b"}}, {"declared total", huge}};
  for (const Case& c : cases) {
    ZipWriter zip;
    zip.AddFile("first.txt", "first").Add(c.bad);
    ASSERT_TRUE(zip.Save(temp.path() + L"package.zip"));
    ExtractResult result = ExtractPackage(temp.path() + L"package.zip", dir, nullptr);
    EXPECT_FALSE(result.archiveOpened) << c.name;
    EXPECT_TRUE(ListFolder(dir).empty()) << c.name;
  }
}

}  // namespace
