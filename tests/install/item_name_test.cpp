#include "install/archive/item_name.h"

#include <gtest/gtest.h>

#include "install/archive/extract_package.h"
#include "sys/files.h"
#include "sys/path.h"
#include "sys/text.h"
#include "tests/install/zip_writer.h"
#include "tests/test_environment.h"

namespace {

TEST(ItemNameTest, NormalisesToARelativeName) {
  const wchar_t sep = kPathSeparatorChar;
  auto S = [sep](std::wstring s) {
    for (wchar_t& c : s) {
      if (c == L'/') c = sep;
    }
    return s;
  };
  struct Case {
    const wchar_t* stored;
    const wchar_t* expected;  // '/' stands for the platform separator
  } cases[] = {
      {L"a.txt", L"a.txt"},
      {L"a/../b.txt", L"b.txt"},
      {L"../b.txt", L"b.txt"},
      {L"..\\b.txt", L"b.txt"},
      {L"C:\\b.txt", L"b.txt"},
      {L"C:/x/../..\\y", L"y"},
      {L"/etc/passwd", L"etc/passwd"},
      {L"\\\\server\\share\\f", L"server/share/f"},
      {L"//x//y", L"x/y"},
      {L"a\\b/c", L"a/b/c"},
      {L"dir/", L"dir/"},
      {L"..", L""},
      {L"a/..", L""},
      {L"a/b/..", L""},
      {L"./C:/x", L"x"},
      {L"...", L""},
      {L"a/.../b", L"a/b"},
      {L". ./x", L"x"},
      {L"....//....//etc", L"etc"},
      {L"c:c:..\\..\\z", L"z"},
      {L"a..b/..c", L"a..b/..c"},
      {L"\u6cf0\u6cfd/\u6587.txt", L"\u6cf0\u6cfd/\u6587.txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NormaliseItemName(c.stored, sep), S(c.expected)) << WideToUtf8(c.stored);
  }
}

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
  // The separator is passed as '/' on every platform, so the backslash row is judged as a
  // character inside a name.
  for (const Case& c : cases) EXPECT_EQ(IsPortableItemName(c.name, L'/'), c.portable) << WideToUtf8(c.name);
}

// The reader refuses the whole archive for one such name or a declared
// total beyond the limit: nothing of it is written.
TEST(ItemNameTest, AnArchiveWithOneBadItemWritesNothing) {
  ScopedTempDir temp;
  // A folder of its own, so that package.zip beside it does not show up in the listing.
  const std::wstring dir = temp.path() + L"inst" + kPathSeparator;
  ASSERT_TRUE(CreateSingleDirectory(dir));
  ZipEntry huge;
  huge.name = "huge.bin";
  huge.data = "x";
  // The entry holds one byte, so only the declared figure can cause the refusal.
  huge.declaredSize = 0x7fffffffffffll;
  struct Case {
    const char* name;
    ZipEntry bad;
  } cases[] = {{"device", {"aux.txt", "a"}}, {"stream", {"a.txt:hidden", "a"}},
               {"trailing dot", {"dir./b.txt", "b"}}, {"declared total", huge}};
  for (const Case& c : cases) {
    ZipWriter zip;
    // The good entry comes first: an extractor that judged items one at a time would already have
    // written first.txt.
    zip.AddFile("first.txt", "first").Add(c.bad);
    ASSERT_TRUE(zip.Save(temp.path() + L"package.zip"));
    ExtractResult result = ExtractPackage(temp.path() + L"package.zip", dir, nullptr);
    EXPECT_FALSE(result.archiveOpened) << c.name;
    EXPECT_TRUE(ListFolder(dir).empty()) << c.name;
  }
}

}  // namespace
