// Every check of the two package readers against every kind of entry: the
// random-access reader (through ExtractPackage) and the stream reader
// (ZipStream) must each refuse every fault, for the reason given, and at
// the stage given for the stream (while the items arrive, or only when the
// directory is checked). A fault that one record alone carries is what
// pins each single comparison: with only that record wrong, only that
// comparison can notice.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "install/archive/extract_package.h"
#include "install/archive/zip_stream.h"
#include "sys/files.h"
#include "sys/path.h"
#include "sys/text.h"
#include "tests/install/extract_fixture.h"
#include "tests/install/memory_source.h"
#include "tests/install/zip_writer.h"
#include "tests/test_environment.h"

namespace {

struct Kind {
  const char* what;
  bool deflate;
  ZipEntry::Descriptor descriptor;
  bool zip64;
  bool localValues;  // with a descriptor: the header gives CRC and sizes too
  bool zstd = false;

  bool Compressed() const { return deflate || zstd; }
  bool HasDescriptor() const { return descriptor != ZipEntry::Descriptor::kNone; }
  // The local header carries CRC and sizes (no descriptor, or both).
  bool LocalCarries() const { return !HasDescriptor() || localValues; }
};

const Kind kKinds[] = {
    {"stored", false, ZipEntry::Descriptor::kNone, false, false},
    {"deflated", true, ZipEntry::Descriptor::kNone, false, false},
    {"deflated, signed descriptor", true, ZipEntry::Descriptor::kSigned, false, false},
    {"deflated, unsigned descriptor", true, ZipEntry::Descriptor::kUnsigned, false, false},
    {"stored, descriptor, header gives the sizes too", false, ZipEntry::Descriptor::kSigned, false, true},
    {"zip64 stored", false, ZipEntry::Descriptor::kNone, true, false},
    {"zip64 deflated", true, ZipEntry::Descriptor::kNone, true, false},
    {"zip64 deflated, descriptor", true, ZipEntry::Descriptor::kSigned, true, false},
    // (A Zstandard item whose sizes only its descriptor gives is for the
    // stream to hand back: zip_stream_test.)
    {"Zstandard", false, ZipEntry::Descriptor::kNone, false, false, true},
    {"Zstandard, descriptor, header gives the sizes too", false, ZipEntry::Descriptor::kSigned, false, true, true},
    {"zip64 Zstandard", false, ZipEntry::Descriptor::kNone, true, false, true},
};

enum class Stage {
  kNone,       // extracted
  kStreaming,  // refused as the item arrives
  kFinish,     // refused when the directory is checked
  kEither,     // refused at either stage, or handed back to ExtractPackage, which refuses it
};

struct Expect {
  ItemError reader;
  Stage stage;
  ItemError stream;
  const char* streamName = "bad.bin";
};

struct Fault {
  const char* what;
  // Applies the fault to the item; false when this kind cannot carry it.
  std::function<bool(ZipEntry&, const Kind&)> apply;
  std::function<Expect(const Kind&)> expect;
  bool overlapCopy = false;
};

constexpr ItemError kNone = ItemError::kNone;
constexpr ItemError kDamaged = ItemError::kDamagedEntry;
constexpr ItemError kSize = ItemError::kSizeMismatch;
constexpr ItemError kCrc = ItemError::kChecksumFailed;

std::vector<Fault> Faults() {
  auto always = [](ZipEntry&, const Kind&) { return true; };
  return {
      {"sound", always, [](const Kind&) { return Expect{kNone, Stage::kNone, kNone}; }},
      {"method 12 (bzip2)", [](ZipEntry& e, const Kind&) { e.method = 12; return true; },
       [](const Kind&) {
         return Expect{ItemError::kUnsupportedMethod, Stage::kStreaming, ItemError::kUnsupportedMethod};
       }},
      {"encrypted", [](ZipEntry& e, const Kind&) { e.encrypted = true; return true; },
       [](const Kind&) { return Expect{ItemError::kEncrypted, Stage::kStreaming, ItemError::kEncrypted}; }},
      {"content disagrees with the CRC of every record",
       [](ZipEntry& e, const Kind&) { e.corruptCrc = true; return true; },
       [](const Kind&) { return Expect{kCrc, Stage::kStreaming, kCrc}; }},
      {"every record declares one byte more",
       [](ZipEntry& e, const Kind&) { e.declaredSize = static_cast<std::int64_t>(e.data.size()) + 1; return true; },
       [](const Kind&) { return Expect{kSize, Stage::kStreaming, kSize}; }},
      {"only the central CRC is wrong", [](ZipEntry& e, const Kind&) { e.centralCrcXor = 1; return true; },
       [](const Kind& k) { return Expect{k.LocalCarries() ? kDamaged : kCrc, Stage::kFinish, kDamaged}; }},
      {"only the local CRC is wrong",
       [](ZipEntry& e, const Kind& k) { e.localCrcXor = 1; return k.LocalCarries(); },
       [](const Kind&) { return Expect{kDamaged, Stage::kStreaming, kCrc}; }},
      {"only the descriptor's CRC is wrong",
       [](ZipEntry& e, const Kind& k) { e.descriptorCrcXor = 1; return k.HasDescriptor(); },
       [](const Kind&) { return Expect{kDamaged, Stage::kStreaming, kCrc}; }},
      {"only the central size is wrong", [](ZipEntry& e, const Kind&) { e.centralSizeDelta = 1; return true; },
       [](const Kind& k) {
         return Expect{!k.Compressed() || !k.LocalCarries() ? kSize : kDamaged, Stage::kFinish, kDamaged};
       }},
      {"only the local size is wrong",
       [](ZipEntry& e, const Kind& k) { e.localSizeDelta = 1; return k.LocalCarries(); },
       [](const Kind&) { return Expect{kDamaged, Stage::kStreaming, kSize}; }},
      {"only the descriptor's size is wrong",
       [](ZipEntry& e, const Kind& k) { e.descriptorSizeDelta = 1; return k.HasDescriptor(); },
       [](const Kind&) { return Expect{kDamaged, Stage::kStreaming, kSize}; }},
      {"the local header names another file",
       [](ZipEntry& e, const Kind&) { e.localName = "other.bin"; return true; },
       [](const Kind&) { return Expect{kDamaged, Stage::kFinish, kDamaged, "other.bin"}; }},
      {"the local header gives another method",
       [](ZipEntry& e, const Kind& k) { e.localMethod = k.Compressed() ? 0 : 8; return true; },
       [](const Kind&) { return Expect{kDamaged, Stage::kEither, kNone}; }},
      {"bytes after the item that belong to no item",
       [](ZipEntry& e, const Kind&) { e.junkAfter = "JUNK"; return true; },
       [](const Kind&) { return Expect{kDamaged, Stage::kStreaming, kDamaged}; }},
      {"a second central entry over the same bytes", always,
       [](const Kind&) { return Expect{ItemError::kOverlapping, Stage::kFinish, ItemError::kOverlapping}; },
       true},
  };
}

std::string Text(std::size_t size) {
  std::string text;
  for (std::size_t i = 0; text.size() < size; ++i) text += "line " + std::to_string(i * 7 % 113) + " of the item\n";
  text.resize(size);
  return text;
}

bool IsEmptyFolder(const std::wstring& folder) { return ListFolder(folder).empty(); }

class ZipChecksTest : public ::testing::Test {
 protected:
  ScopedTempDir temp_;
};

TEST_F(ZipChecksTest, EveryCheckRefusesItsFaultInEveryKindOfEntry) {
  const std::string data = Text(1500);
  int round = 0;
  for (const Kind& kind : kKinds) {
    for (const Fault& fault : Faults()) {
      ZipEntry bad;
      bad.name = "bad.bin";
      bad.data = data;
      bad.deflate = kind.deflate;
      bad.zstd = kind.zstd;
      bad.descriptor = kind.descriptor;
      bad.zip64 = kind.zip64;
      bad.localValuesWithDescriptor = kind.localValues;
      if (!fault.apply(bad, kind)) continue;
      const Expect expect = fault.expect(kind);
      const std::string what = std::string(kind.what) + ": " + fault.what;
      SCOPED_TRACE(what);

      ZipWriter zip;
      zip.AddFile("ok.txt", "good").Add(bad).AddFile("after.txt", "after");
      if (fault.overlapCopy) {
        ZipEntry copy = bad;
        copy.name = "cpy.bin";  // as long as the name in the shared header
        copy.sameDataAs = 1;
        zip.Add(copy);
      }
      if (kind.zip64) zip.ClaimZip64Count(fault.overlapCopy ? 4 : 3);
      const std::string bytes = zip.Bytes();
      const std::wstring run = temp_.path() + FormatWideText(L"r%d", round++) + kPathSeparator;
      ASSERT_TRUE(CreateSingleDirectory(run));
      const std::wstring package = run + L"package.zip";
      ASSERT_TRUE(WriteFileBytes(package, bytes));

      // The reader, as the install job uses it today.
      const std::wstring inst = run + L"inst" + kPathSeparator;
      ASSERT_TRUE(CreateSingleDirectory(inst));
      ExtractResult extracted = ExtractPackage(package, inst, nullptr);
      EXPECT_TRUE(extracted.archiveOpened);
      EXPECT_EQ(ReadFileBytes(inst + L"ok.txt").value_or("<missing>"), "good");
      EXPECT_EQ(ReadFileBytes(inst + L"after.txt").value_or("<missing>"), "after");
      if (expect.reader == kNone) {
        EXPECT_TRUE(extracted.Succeeded());
        EXPECT_EQ(ReadFileBytes(inst + L"bad.bin").value_or("<missing>"), data);
      } else {
        ASSERT_FALSE(extracted.failures.empty());
        EXPECT_EQ(extracted.failures[0].item, L"bad.bin");
        EXPECT_EQ(extracted.failures[0].reason, expect.reader);
        EXPECT_EQ(extracted.failures.size(), fault.overlapCopy ? 2u : 1u);
        EXPECT_FALSE(PathExists(inst + L"bad.bin"));
      }

      // The stream: first the items and the directory's signature, then
      // the rest.
      const std::wstring staging = run + L"staging" + kPathSeparator;
      ASSERT_TRUE(CreateSingleDirectory(staging));
      ZipStream stream(staging);
      MemorySource source(bytes);
      source.SetVisible(zip.directoryOffset() + 4);
      const ZipStreamState streamed =
          stream.Pump(source, static_cast<std::int64_t>(zip.directoryOffset() + 4), nullptr);
      source.SetVisible(bytes.size());
      ZipStreamResult result = stream.Finish(source, package, static_cast<std::int64_t>(bytes.size()), nullptr);
      switch (expect.stage) {
        case Stage::kNone:
          EXPECT_EQ(streamed, ZipStreamState::kItemsDone);
          ASSERT_EQ(result.state, ZipStreamState::kExtracted) << result.detail;
          ASSERT_EQ(result.written.files.size(), 3u);
          EXPECT_EQ(result.written.files[1].path, L"bad.bin");
          EXPECT_EQ(result.written.files[1].size, data.size());
          EXPECT_EQ(ReadFileBytes(staging + L"bad.bin").value_or("<missing>"), data);
          break;
        case Stage::kStreaming:
        case Stage::kFinish:
          EXPECT_EQ(streamed, expect.stage == Stage::kStreaming ? ZipStreamState::kFailed
                                                                 : ZipStreamState::kItemsDone);
          ASSERT_EQ(result.state, ZipStreamState::kFailed);
          ASSERT_FALSE(result.failures.empty());
          EXPECT_EQ(result.failures[0].item, Utf8ToWide(expect.streamName));
          EXPECT_EQ(result.failures[0].reason, expect.stream) << result.detail;
          break;
        case Stage::kEither:
          if (result.state == ZipStreamState::kFallBack) {
            EXPECT_TRUE(IsEmptyFolder(staging));
            EXPECT_FALSE(ExtractPackage(package, staging, nullptr).Succeeded());
          } else {
            EXPECT_EQ(result.state, ZipStreamState::kFailed);
          }
          break;
      }
      if (expect.stage != Stage::kNone && expect.stage != Stage::kEither) {
        EXPECT_TRUE(IsEmptyFolder(staging));  // nothing of a refused package stays
      }
    }
  }
}

// What lies before the first item or between the last item and the
// directory belongs to no item; readers that scan for headers would see
// more (or other) items than the directory lists.
TEST_F(ZipChecksTest, BytesOutsideTheItemsAreRefused) {
  struct Case {
    const char* what;
    std::function<std::string()> make;
    std::wstring readerItem;
    bool notArchive;
  } cases[] = {
      {"before the first item",
       [] { return ZipWriter().Prefix("MZ stub").AddFile("a.txt", "a").AddFile("b.txt", "b").Bytes(); },
       L"a.txt", true},
      {"between the last item and the directory",
       [] {
         ZipEntry b;
         b.name = "b.txt";
         b.data = "b";
         b.junkAfter = std::string(40, '\0');
         return ZipWriter().AddFile("a.txt", "a").Add(b).Bytes();
       },
       L"b.txt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir run;
    const std::string bytes = c.make();
    const std::wstring package = run.path() + L"p.zip";
    ASSERT_TRUE(WriteFileBytes(package, bytes));
    ExtractResult extracted = ExtractPackage(package, run.path() + L"inst" + kPathSeparator, nullptr);
    ASSERT_EQ(extracted.failures.size(), 1u);
    EXPECT_EQ(extracted.failures[0].item, c.readerItem);
    EXPECT_EQ(extracted.failures[0].reason, kDamaged);

    const std::wstring staging = run.path() + L"staging" + kPathSeparator;
    ASSERT_TRUE(CreateSingleDirectory(staging));
    ZipStream stream(staging);
    MemorySource source(bytes);
    ZipStreamResult result = stream.Finish(source, package, static_cast<std::int64_t>(bytes.size()), nullptr);
    EXPECT_EQ(result.state, ZipStreamState::kFailed);
    EXPECT_EQ(result.archiveOpened, !c.notArchive);
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].reason, kDamaged);
    EXPECT_TRUE(IsEmptyFolder(staging));
  }
}

// Items whose names normalise to nothing and folder items are written
// nowhere (or as a folder), but their data is checked all the same.
TEST_F(ZipChecksTest, UnnamedAndFolderItemsAreCheckedToo) {
  for (const char* name : {"..", "folder/"}) {
    SCOPED_TRACE(name);
    ScopedTempDir run;
    ZipEntry e;
    e.name = name;
    e.data = "data";
    e.corruptCrc = true;
    const std::wstring package = run.path() + L"p.zip";
    ASSERT_TRUE(ZipWriter().AddFile("a.txt", "a").Add(e).Save(package));
    ExtractResult extracted = ExtractPackage(package, run.path(), nullptr);
    ASSERT_EQ(extracted.failures.size(), 1u);
    EXPECT_EQ(extracted.failures[0].reason, kCrc);
    EXPECT_EQ(extracted.failures[0].item, std::string(name) == ".." ? L"#1" : L"folder" + std::wstring(kPathSeparator));
  }
}

// What the reader accepts, item by item and for the whole directory, as
// the extraction over it shows it.
class ZipReaderTest : public extract_fixture::ExtractFixture {};

TEST_F(ZipReaderTest, FailuresAreReported) {
  // Not an archive at all.
  ASSERT_TRUE(WriteFileBytes(package_, std::string(600, 'h')));
  extract_fixture::Recorded rec;
  ExtractResult result = ExtractPackage(package_, inst_, rec.Callback());
  EXPECT_FALSE(result.archiveOpened);
  EXPECT_FALSE(result.Succeeded());
  EXPECT_TRUE(rec.percents.empty());
  // A missing file.
  EXPECT_FALSE(ExtractPackage(temp_.path() + L"none.zip", inst_, nullptr).archiveOpened);
}

// Each archive holds a good item "ok.txt" and one faulty item "bad.bin";
// the faulty one fails for the reason given and leaves no file behind,
// the good one is written all the same.
TEST_F(ZipReaderTest, ItemsWithWrongDataFail) {
  const std::string text(1200, 't');
  auto entry = [&](std::string data, bool deflate) {
    ZipEntry e;
    e.name = "bad.bin";
    e.data = std::move(data);
    e.deflate = deflate;
    return e;
  };
  struct Case {
    const char* what;
    ZipEntry bad;
    ItemError reason;
  } cases[] = {
      {"bzip2 (method 12) is not written as raw bytes",
       [&] { ZipEntry e = entry("BZh91AY&SY raw compressed bytes", false); e.method = 12; return e; }(),
       ItemError::kUnsupportedMethod},
      {"LZMA (method 14)",
       [&] { ZipEntry e = entry(text, true); e.method = 14; return e; }(), ItemError::kUnsupportedMethod},
      {"wrong CRC, sizes right",
       [&] { ZipEntry e = entry(text, true); e.corruptCrc = true; return e; }(), ItemError::kChecksumFailed},
      {"stored, 600 bytes declared as 1200",
       [&] { ZipEntry e = entry(std::string(600, 's'), false); e.declaredSize = 1200; return e; }(),
       ItemError::kSizeMismatch},
      {"stored, both sizes say 1200 over 600 bytes: reads into the directory",
       [&] {
         ZipEntry e = entry(std::string(600, 's'), false);
         e.declaredSize = e.declaredCompressedSize = 1200;
         return e;
       }(),
       ItemError::kOverlapping},
      {"deflated, wrong CRC and an overstated size",
       [&] { ZipEntry e = entry(text, true); e.corruptCrc = true; e.declaredSize = 5000; return e; }(),
       ItemError::kSizeMismatch},
      {"deflated, inflates to more than declared",
       [&] { ZipEntry e = entry(text, true); e.declaredSize = 100; return e; }(), ItemError::kSizeMismatch},
      {"deflated, data cut short",
       [&] {
         ZipEntry e = entry(text, true);
         e.declaredCompressedSize = 4;  // the stream stops after 4 bytes
         return e;
       }(),
       ItemError::kReadFailed},
  };
  for (const Case& c : cases) {
    RemoveFile(In(L"ok.txt"));
    ZipWriter zip;
    zip.AddFile("ok.txt", "good").Add(c.bad);
    ASSERT_TRUE(zip.Save(package_));
    ExtractResult result = ExtractPackage(package_, inst_, nullptr);
    EXPECT_TRUE(result.archiveOpened) << c.what;
    EXPECT_FALSE(result.Succeeded()) << c.what;
    ASSERT_EQ(result.failures.size(), 1u) << c.what;
    EXPECT_EQ(result.failures[0].item, L"bad.bin") << c.what;
    EXPECT_EQ(result.failures[0].reason, c.reason) << c.what;
    EXPECT_FALSE(PathExists(In(L"bad.bin"))) << c.what;
    EXPECT_EQ(Content(L"ok.txt"), "good") << c.what;
  }
}

TEST_F(ZipReaderTest, OverlappingItemsAreRefused) {
  // Many central entries over one local header: the shape of a small
  // archive that expands to many copies of the same data.
  const std::string chunk(64 * 1024, 'z');
  ZipWriter shared;
  ZipEntry first;
  first.name = "copy0";
  first.data = chunk;
  first.deflate = true;
  shared.AddFile("alone.txt", "alone").Add(first);
  for (int i = 1; i < 50; ++i) {
    ZipEntry copy = first;
    copy.name = "copy" + std::to_string(i);
    copy.sameDataAs = 1;
    shared.Add(copy);
  }
  ASSERT_TRUE(shared.Save(package_));
  ExtractResult result = ExtractPackage(package_, inst_, nullptr);
  EXPECT_FALSE(result.Succeeded());
  EXPECT_EQ(result.failures.size(), 50u);  // every copy, the first included
  for (const ItemFailure& f : result.failures) EXPECT_EQ(f.reason, ItemError::kOverlapping);
  EXPECT_EQ(Content(L"alone.txt"), "alone");
  EXPECT_FALSE(PathExists(In(L"copy0")));

  // An item whose stored data reaches over the next item's header.
  ZipEntry outer;
  outer.name = "outer";
  outer.data = "0123456789";
  outer.declaredSize = outer.declaredCompressedSize = 60;
  ZipWriter quoted;
  quoted.Add(outer).AddFile("inner", "inner data");
  ASSERT_TRUE(quoted.Save(package_));
  result = ExtractPackage(package_, inst_, nullptr);
  ASSERT_EQ(result.failures.size(), 2u);
  EXPECT_EQ(result.failures[0].item, L"outer");
  EXPECT_EQ(result.failures[0].reason, ItemError::kOverlapping);
  EXPECT_EQ(result.failures[1].item, L"inner");
}

TEST_F(ZipReaderTest, Zip64CountsAreReadAndImpossibleOnesRefused) {
  struct Case {
    const char* what;
    std::uint64_t claimed;  // 0: the real count
    bool opens;
  } cases[] = {
      {"the real count in zip64 records", 0, true},
      {"2^31 entries", 1ull << 31, false},
      {"2^32 + 1 entries", (1ull << 32) + 1, false},
      {"2^63 entries", 1ull << 63, false},
      {"one more than there are", 3, false},
  };
  for (const Case& c : cases) {
    ZipWriter zip;
    zip.AddFile("a.txt", "a").AddFile("b.txt", "b");
    zip.ClaimZip64Count(c.claimed ? c.claimed : 2);
    ASSERT_TRUE(zip.Save(package_));
    ExtractResult result = ExtractPackage(package_, inst_, nullptr);
    EXPECT_EQ(result.archiveOpened, c.opens) << c.what;
    EXPECT_EQ(result.Succeeded(), c.opens) << c.what;
    if (c.opens) {
      EXPECT_EQ(result.itemCount, 2) << c.what;
    }
  }
}

}  // namespace
