#include <gtest/gtest.h>

#include <functional>

#include <zlib.h>

#include "toolkit/core/skin_package.h"
#include "toolkit/core/toolkit.h"

namespace tk {
namespace {

// A minimal ZIP writer: local headers, central directory, end record.
// Entries are stored or raw-deflated with zlib.
void Put16(std::string& out, unsigned v) {
  // ZIP fields are little-endian, low byte first.
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& out, unsigned long v) {
  // The low half goes first as well: 0x04034b50 becomes the bytes 50 4B 03 04, which start with
  // "PK".
  Put16(out, v & 0xFFFF);
  Put16(out, (v >> 16) & 0xFFFF);
}

std::string RawDeflate(const std::string& in) {
  z_stream z{};
  // Negative window bits ask zlib for a bare deflate stream without its own header and checksum,
  // the form that ZIP method 8 requires.
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // The buffer holds the worst case, so one deflate call with Z_FINISH can complete the stream.
  std::string out(deflateBound(&z, static_cast<uLong>(in.size())) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  // total_out is the real compressed length; the unused rest must not get into the archive.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string MakeZip(const std::vector<std::pair<std::string, std::string>>& entries,
                    bool deflate) {
  std::string zip, directory;
  for (const auto& [name, bytes] : entries) {
    // The checksum covers the uncompressed bytes, whichever method stores them.
    const unsigned long crc =
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
    const std::string data = deflate ? RawDeflate(bytes) : bytes;
    const unsigned method = deflate ? 8 : 0;
    // Taken before the local header is appended, so that the central record points at that header.
    const unsigned long offset = zip.size();
    // Both records share the fields from the extraction version to the extra length; the central
    // one adds a field before them and five after.
    auto header = [&](std::string& out, bool central) {
      Put32(out, central ? 0x02014b50 : 0x04034b50);
      if (central) Put16(out, 20);  // made by
      Put16(out, 20);               // needed to extract
      Put16(out, 0);                // flags
      Put16(out, method);
      Put16(out, 0);  // time
      // The day is in the low five bits and the month above it: 1 * 32 + 1 = 0x21, with year 0
      // meaning 1980.
      Put16(out, 0x21);  // date: 1980-01-01
      Put32(out, crc);
      // Compressed size first, then the original size; they are equal for a stored entry.
      Put32(out, data.size());
      Put32(out, bytes.size());
      Put16(out, static_cast<unsigned>(name.size()));
      Put16(out, 0);  // extra
      if (central) {
        Put16(out, 0);  // comment
        Put16(out, 0);  // disk
        Put16(out, 0);  // internal attributes
        Put32(out, 0);  // external attributes
        Put32(out, offset);
      }
      out += name;
    };
    header(zip, false);
    zip += data;
    // Central records collect in their own string because they must follow the data of the last
    // entry.
    header(directory, true);
  }
  const unsigned long directoryOffset = zip.size();
  zip += directory;
  Put32(zip, 0x06054b50);
  Put16(zip, 0);
  Put16(zip, 0);
  // The count is written twice: entries on this disk and entries in all, the same for a
  // single-disk archive.
  Put16(zip, static_cast<unsigned>(entries.size()));
  Put16(zip, static_cast<unsigned>(entries.size()));
  Put32(zip, directory.size());
  Put32(zip, directoryOffset);
  Put16(zip, 0);
  return zip;
}

// The text opens with a UTF-8 byte order mark, so a successful Startup also shows that the mark is
// accepted.
const char kGlobal[] =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<Global><Font id=\"f\" name=\"system\" size=\"14\" default=\"true\"/>"
    "<TextColor name=\"white\" value=\"#ffffffff\"/></Global>";

TEST(SkinPackage, ReadsStoredAndDeflatedEntriesByNormalisedPath) {
  // Equal bytes shrink well, so the two size fields differ clearly in the deflated round.
  const std::string big(5000, 'x');
  for (bool deflate : {false, true}) {
    std::string zip = MakeZip({{"themes/default/global.xml", kGlobal},
                               {"themes/default/tazel/big.txt", big},
                               {"themes/default/public/", ""}},
                              deflate);
    auto package = SkinPackage::OpenFromMemory(zip.data(), zip.size());
    ASSERT_NE(package, nullptr);
    EXPECT_EQ(package->EntryCount(), 2u) << "folder entries are not files";
    EXPECT_EQ(package->ReadFile("themes\\default\\global.xml"), std::string(kGlobal));
    // The ".." cancels the "tazel" before it and "." adds nothing, which leaves
    // themes/default/tazel/big.txt.
    EXPECT_EQ(package->ReadFile("themes\\default\\tazel\\..\\tazel\\.\\big.txt"), big);
    // A leading separator and a doubled one are ignored, and both kinds of slash may mix.
    EXPECT_EQ(package->ReadFile("\\themes//default/tazel/big.txt"), big);
    EXPECT_FALSE(package->ReadFile("themes/default/missing.xml").has_value());
  }
}

TEST(SkinPackage, LongEntryNamesAreReadWhole) {
  // 1,024 bytes and more once over-read the name buffer.
  for (std::size_t length : {1023u, 1024u, 1025u, 4000u, 65535u}) {
    // "themes/" takes 7 bytes, so the name has exactly the wanted length; 65535 is the most its
    // 16-bit length field can hold.
    std::string name = "themes/" + std::string(length - 7, 'n');
    std::string zip = MakeZip({{name, "long"}}, false);
    auto package = SkinPackage::OpenFromMemory(zip.data(), zip.size());
    ASSERT_NE(package, nullptr) << length;
    EXPECT_EQ(package->ReadFile(name), std::string("long")) << length;
  }
}

TEST(SkinPackage, RefusesBytesThatAreNoArchive) {
  const std::string junk = "this is not a zip archive at all";
  EXPECT_EQ(SkinPackage::OpenFromMemory(junk.data(), junk.size()), nullptr);
  EXPECT_EQ(SkinPackage::OpenFromMemory(nullptr, 0), nullptr);
}

TEST(SkinPackage, EntriesWhoseBytesDisagreeWithTheirRecordsAreNotRead) {
  const std::string text = "a skin file that is long enough to be worth deflating, deflating";
  // Offsets into a one-entry archive named "a.txt": the local header is at 0,
  // its data at 35, the central record follows the data.
  struct Case {
    const char* what;
    bool deflate;
    std::function<void(std::string&, std::size_t directory)> spoil;
  };
  const std::vector<Case> cases = {
      {"a flipped data byte fails the CRC", false, [](std::string& z, std::size_t) { z[40] ^= 1; }},
      {"a flipped deflated byte", true, [](std::string& z, std::size_t) { z[36] ^= 0x55; }},
      {"the stream is longer than declared", true,
       [](std::string& z, std::size_t d) { z[d + 24] -= 1; z[22] -= 1; }},
      {"the stream is shorter than declared", true,
       [](std::string& z, std::size_t d) { z[d + 24] += 1; z[22] += 1; }},
      {"the local header has another size", true, [](std::string& z, std::size_t) { z[22] += 1; }},
      {"the local header names another method", false, [](std::string& z, std::size_t) { z[8] = 8; }},
      {"the local header has another CRC", false, [](std::string& z, std::size_t) { z[14] ^= 1; }},
      {"an unknown method", false, [](std::string& z, std::size_t d) { z[d + 10] = 12; z[8] = 12; }},
      {"an encrypted entry", false, [](std::string& z, std::size_t d) { z[d + 8] = 1; }},
      {"the data runs past the archive", false, [](std::string& z, std::size_t d) {
         z[d + 20] = z[d + 24] = z[18] = z[22] = static_cast<char>(0xF0);
       }},
  };
  for (const Case& c : cases) {
    std::string zip = MakeZip({{"a.txt", text}}, c.deflate);
    const std::size_t directory = zip.size() - 22 - (46 + 5);
    ASSERT_EQ(zip.substr(directory, 4), std::string("PK\x01\x02", 4));
    auto good = SkinPackage::OpenFromMemory(zip.data(), zip.size());
    ASSERT_NE(good, nullptr);
    ASSERT_EQ(good->ReadFile("a.txt"), text) << c.what;
    c.spoil(zip, directory);
    auto package = SkinPackage::OpenFromMemory(zip.data(), zip.size());
    ASSERT_NE(package, nullptr) << c.what;
    EXPECT_FALSE(package->ReadFile("a.txt").has_value()) << c.what;
  }
}

TEST(SkinPackage, ArchiveFramingCases) {
  std::string zip = MakeZip({{"a.txt", "alpha"}, {"b.txt", "beta"}}, true);
  // Bytes before the archive and a comment after it: every offset moves.
  std::string framed = "some bytes of a program before the archive" + zip;
  framed[framed.size() - 2] = 7;
  framed += "comment";
  auto package = SkinPackage::OpenFromMemory(framed.data(), framed.size());
  ASSERT_NE(package, nullptr);
  EXPECT_EQ(package->ReadFile("b.txt"), std::string("beta"));
  EXPECT_EQ(package->ReadFile("a.txt"), std::string("alpha"));
  // With a password nothing reads: the package decrypts nothing.
  auto locked = SkinPackage::OpenFromMemory(zip.data(), zip.size(), "secret");
  ASSERT_NE(locked, nullptr);
  EXPECT_FALSE(locked->ReadFile("a.txt").has_value());
  // Cut anywhere in the directory or the end record: no archive.
  for (std::size_t cut : {zip.size() - 1, zip.size() - 10, zip.size() - 30}) {
    EXPECT_EQ(SkinPackage::OpenFromMemory(zip.data(), cut), nullptr) << cut;
  }
  // A directory claimed on another disk, or a zip64 one: no archive.
  for (std::size_t at : {zip.size() - 18, zip.size() - 6}) {
    std::string other = zip;
    other[at] = static_cast<char>(0xFF);
    other[at + 1] = static_cast<char>(0xFF);
    if (at == zip.size() - 6) other[at + 2] = other[at + 3] = static_cast<char>(0xFF);
    EXPECT_EQ(SkinPackage::OpenFromMemory(other.data(), other.size()), nullptr) << at;
  }
}

TEST(SkinPackage, ToolkitStartsFromAPackageInMemory) {
  std::string zip = MakeZip({{"themes/default/global.xml", kGlobal}}, true);
  ToolkitServices services;
  services.settings.systemFontFace = L"\x5FAE\x8F6F\x96C5\x9ED1";  // the Vista+ face
  Toolkit toolkit(services);
  ASSERT_TRUE(toolkit.OpenPackageFromMemory(zip.data(), zip.size(), ""));
  // The resource root keeps its trailing separator; the language table is
  // absent and simply stays empty.
  ASSERT_TRUE(toolkit.Startup(L"", L"themes\\default", L"lang\\zh_CN"));
  EXPECT_EQ(toolkit.ResourceRoot(), L"themes\\default\\");
  EXPECT_TRUE(toolkit.Resources().Strings().empty());
  // The font called "system" in kGlobal comes back with the face from the settings.
  EXPECT_EQ(toolkit.Resources().DefaultFont().face, L"\x5FAE\x8F6F\x96C5\x9ED1");
  EXPECT_EQ(toolkit.Resources().DefaultFont().size, 14);
  EXPECT_EQ(toolkit.Resources().ColorByName(L"white"), 0xFFFFFFFFu);
  toolkit.Shutdown();
  // The package does hold this file, so the empty result shows that nothing is served after
  // Shutdown.
  EXPECT_FALSE(toolkit.ReadSkinFile(L"themes\\default\\global.xml").has_value());
}

}  // namespace
}  // namespace tk
