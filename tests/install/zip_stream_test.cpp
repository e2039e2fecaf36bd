// The stream reader against the random-access one: a package fed in pieces
// of any size ends up in the staging folder exactly as ExtractPackage
// writes it, and whatever is wrong with the bytes, the stream never calls
// extracted what ExtractPackage refuses.
#include "install/archive/zip_stream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "install/archive/extract_package.h"
#include "install/archive/item_name.h"
#include "install/archive/zip_reader.h"
#include "install/package/package_signature.h"
#include "sys/files.h"
#include "sys/path.h"
#include "sys/text.h"
#include "tests/install/memory_source.h"
#include "tests/install/zip_stream_fixture.h"
#include "tests/install/zip_writer.h"
#include "tests/test_environment.h"

namespace {

using namespace stream_fixture;

// Feeds `bytes` in pieces of the sizes `next` gives (0 ends the feeding
// early), then finishes with the whole file.
template <typename Next>
ZipStreamResult FeedInPieces(const std::string& bytes, const std::wstring& package, const std::wstring& staging,
                             Next next, ZipStreamOptions options = {}, ZipStreamState* seen = nullptr) {
  ZipStream stream(staging, options);
  MemorySource source(bytes);
  std::size_t at = 0;
  ZipStreamState state = ZipStreamState::kStreaming;
  // The source starts out empty; bytes become readable only as the loop uncovers them, as with a
  // download.
  source.SetVisible(0);
  while (at < bytes.size()) {
    // Clamped, so a piece may be larger than what is left. The callers that want everything at
    // once simply return the full size.
    at = std::min(bytes.size(), at + next());
    source.SetVisible(at);
    state = stream.Pump(source, static_cast<std::int64_t>(at), nullptr);
    // kItemsDone is no reason to stop, since the directory is still arriving. The remaining states
    // are final for the stream, and more bytes would not change them.
    if (state != ZipStreamState::kStreaming && state != ZipStreamState::kItemsDone) break;
  }
  // The state before Finish, which lets a caller tell a refusal during the transfer from one at
  // the directory.
  if (seen) *seen = state;
  source.SetVisible(bytes.size());
  // Called after an early break too, with the complete file, as a caller does whose download has
  // ended.
  return stream.Finish(source, package, static_cast<std::int64_t>(bytes.size()), nullptr);
}

class ZipStreamTest : public StreamFixture {};

// The result names what a commit needs: each file once with the size and
// CRC the directory gives, and every folder in the staging folder.
void ExpectResultDescribesStaging(const ZipStreamResult& result, const std::wstring& package,
                                  const std::wstring& staging) {
  std::unique_ptr<ZipReader> reader = ZipReader::Open(package);
  ASSERT_TRUE(reader);
  std::map<std::wstring, std::pair<std::uint64_t, std::uint32_t>> last;
  for (std::int64_t i = 0; i < reader->ItemCount(); ++i) {
    ZipItem item;
    reader->ReadItem(i, &item);
    if (!item.name.empty() && !IsFolderItemName(item.name, kPathSeparatorChar)) {
      last[RecordPath(item.name)] = {reader->EntryAt(i).size, reader->EntryAt(i).crc};
    }
  }
  std::map<std::wstring, std::pair<std::uint64_t, std::uint32_t>> listed;
  for (const InstalledFile& file : result.written.files) {
    EXPECT_TRUE(listed.emplace(file.path, std::make_pair(file.size, file.crc32)).second) << WideToUtf8(file.path);
  }
  EXPECT_EQ(listed, last);
  std::vector<std::wstring> folders;
  for (const auto& entry : Snapshot(staging)) {
    if (entry.second == "dir") folders.push_back(RecordPath(Utf8ToWide(entry.first)));
  }
  std::sort(folders.begin(), folders.end());
  std::vector<std::wstring> reported = result.written.folders;
  std::sort(reported.begin(), reported.end());
  EXPECT_EQ(reported, folders);
  for (std::size_t i = 0; i < result.written.folders.size(); ++i) {  // parents first
    const std::wstring& folder = result.written.folders[i];
    std::size_t cut = folder.rfind(L'/');
    if (cut == std::wstring::npos) continue;
    auto parent = std::find(result.written.folders.begin(), result.written.folders.end(), folder.substr(0, cut));
    EXPECT_TRUE(parent != result.written.folders.end() && parent < result.written.folders.begin() + static_cast<long>(i));
  }
}

// Record boundaries fall at different places in each feeding, down to a header split into single
// bytes, yet files, folders, modes and times must match the one reference tree.
TEST_F(ZipStreamTest, PiecesOfAnySizeGiveWhatExtractPackageWrites) {
  struct Package {
    const char* what;
    std::string bytes;
  };
  std::vector<Package> packages = {{"mixed kinds", MixedPackage().Bytes()}};
  // Optional: without the variable, or with an empty one, only the mixed package is tested. An
  // unreadable file becomes an empty package and fails at Reference.
  const char* demo = std::getenv("INSTALLER_DEMO_PACKAGE");
  if (demo && *demo) packages.push_back({"the demo product", ReadFileBytes(Utf8ToWide(demo)).value_or("")});
  for (const Package& package : packages) {
    const std::wstring path = Save(package.bytes);
    const auto reference = Reference(path);
    // Shared by reference between the random feedings, so the second continues the sequence where
    // the first stopped. The fixed seed makes a failure repeatable, but inserting a feeding
    // changes the pieces of those after it.
    std::mt19937 random(7);
    struct Feeding {
      const char* what;
      std::function<std::size_t()> next;
    } feedings[] = {
        {"1 byte at a time", [] { return std::size_t{1}; }},
        {"1 to 64 bytes", [&] { return std::size_t{1} + random() % 64; }},
        {"1 byte to 300 KiB", [&] { return std::size_t{1} + random() % (300 * 1024); }},
        {"all at once", [&] { return package.bytes.size(); }},
    };
    int round = 0;
    for (const Feeding& feeding : feedings) {
      SCOPED_TRACE(std::string(package.what) + ", " + feeding.what);
      // Reference has already raised references_, so the first package uses s0-1 to s3-1 and the
      // second s0-2 to s3-2.
      const std::wstring staging = Folder(FormatWideText(L"s%d-%d", round++, references_));
      ZipStreamResult result = FeedInPieces(package.bytes, path, staging, feeding.next);
      ASSERT_EQ(result.state, ZipStreamState::kExtracted) << result.detail;
      EXPECT_EQ(Snapshot(staging), reference);
      ExpectResultDescribesStaging(result, path, staging);
    }
  }
}

TEST_F(ZipStreamTest, Sha512IsOfEveryByteInOrder) {
  const std::string bytes = MixedPackage().Bytes();
  const std::wstring path = Save(bytes);
  ZipStreamOptions options;
  // The digest is collected while the pieces pass through, which spares reading the finished file
  // again. It has to cover headers, descriptors and the directory too, not only item data.
  options.computeSha512 = true;
  std::mt19937 random(3);
  ZipStreamResult result =
      FeedInPieces(bytes, path, Folder(L"staging"), [&] { return std::size_t{1} + random() % 5000; }, options);
  ASSERT_EQ(result.state, ZipStreamState::kExtracted) << result.detail;
  std::optional<std::string> digest = FileSha512(path);
  ASSERT_TRUE(digest);
  EXPECT_EQ(result.sha512, *digest);
}

// One byte changed anywhere: the stream and ExtractPackage agree on
// whether the package is usable (a byte in a field neither reads, a
// comment or an extra field, leaves it usable), and a package the stream
// calls extracted is written exactly as ExtractPackage writes it.
TEST_F(ZipStreamTest, AChangedByteAnywhereNeverPassesWhereExtractPackageFails) {
  // The package is small but has a plain item, a deflated one with a descriptor, a zip64 one and a
  // folder, so that the changed byte lands in each sort of record.
  ZipWriter zip;
  ZipEntry descriptor;
  descriptor.name = "d/descriptor.txt";
  descriptor.data = Bytes(3000, 1, true);
  descriptor.deflate = true;
  descriptor.descriptor = ZipEntry::Descriptor::kSigned;
  ZipEntry wide;
  wide.name = "wide.bin";
  wide.data = Bytes(700, 2, false);
  wide.zip64 = true;
  zip.AddFile("a.txt", Bytes(500, 3, true)).Add(descriptor).Add(wide).AddFolder("f/");
  const std::string good = zip.Bytes();
  int extracted = 0, refused = 0;
  // Goes byte by byte through the first and last 200 bytes, where the first header and the closing
  // records are, and in steps of 37 between: 199, 200, 237, 274. Covering the whole package
  // bytewise would mean many more extractions.
  for (std::size_t at = 0; at < good.size(); at += at < 200 || at + 200 > good.size() ? 1 : 37) {
    std::string bytes = good;
    // Flips two bits, so the byte is sure to differ from the original.
    bytes[at] = static_cast<char>(bytes[at] ^ 0x41);
    SCOPED_TRACE("byte " + std::to_string(at));
    const std::wstring run = Folder(FormatWideText(L"b%zu", at));
    const std::wstring path = run + L"p.zip";
    ASSERT_TRUE(WriteFileBytes(path, bytes));
    const std::wstring inst = run + L"inst" + kPathSeparator;
    ASSERT_TRUE(CreateSingleDirectory(inst));
    const bool reader_ok = ExtractPackage(path, inst, nullptr).Succeeded();
    const std::wstring staging = run + L"staging" + kPathSeparator;
    ASSERT_TRUE(CreateSingleDirectory(staging));
    // Seeded by the offset, so the pieces for one failing byte stay the same whatever the loop did
    // before.
    std::mt19937 random(static_cast<unsigned>(at));
    ZipStreamResult result = FeedInPieces(bytes, path, staging, [&] { return std::size_t{1} + random() % 700; });
    // Falling back gives no verdict, as ExtractPackage then decides. It is neither compared nor
    // counted, but the folder must be empty for ExtractPackage to start on.
    if (result.state == ZipStreamState::kFallBack) {
      EXPECT_TRUE(ListFolder(staging).empty());
      continue;
    }
    // Checked in both directions: the stream must neither accept what the reader refuses nor
    // refuse what the reader accepts.
    EXPECT_EQ(result.state == ZipStreamState::kExtracted, reader_ok) << result.detail;
    if (result.state == ZipStreamState::kExtracted) {
      ++extracted;
      EXPECT_EQ(Snapshot(staging), Snapshot(inst));
    } else {
      ++refused;
      EXPECT_TRUE(ListFolder(staging).empty());
    }
  }
  // Keeps the test from passing emptily, for example if nearly all changes led to a fallback or
  // none left the package usable.
  EXPECT_GT(refused, 100);
  EXPECT_GT(extracted, 0);
}

TEST_F(ZipStreamTest, LayoutsAFrontToBackReaderCannotFollowFallBack) {
  ZipEntry unsized;  // stored: only the descriptor would say where it ends
  unsized.name = "unsized.bin";
  unsized.data = "stored data";
  unsized.descriptor = ZipEntry::Descriptor::kSigned;
  struct Case {
    const char* what;
    std::string bytes;
    ZipStreamState whileStreaming;
  } cases[] = {
      {"a stored item sized by its descriptor only", ZipWriter().AddFile("a.txt", "a").Add(unsized).Bytes(),
       ZipStreamState::kFallBack},
      {"a Zstandard item sized by its descriptor only (frames may follow one another)",
       ZipWriter().AddFile("a.txt", "a").Add([&] {
         ZipEntry e = unsized;
         e.zstd = true;
         e.descriptor = ZipEntry::Descriptor::kUnsigned;
         return e;
       }()).Bytes(),
       ZipStreamState::kFallBack},
      {"a directory in another order than the items",
       ZipWriter().AddFile("a.txt", "a").AddFile("b/c.txt", "c").ReverseDirectory().Bytes(),
       ZipStreamState::kItemsDone},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring path = Save(c.bytes);
    const std::wstring staging = Folder(FormatWideText(L"case%d", round++));
    ZipStreamState seen = ZipStreamState::kStreaming;
    ZipStreamResult result = FeedInPieces(c.bytes, path, staging, [] { return std::size_t{5}; }, {}, &seen);
    EXPECT_EQ(seen, c.whileStreaming);
    EXPECT_EQ(result.state, ZipStreamState::kFallBack);
    // Handed back empty, for ExtractPackage to take the complete file.
    EXPECT_TRUE(ListFolder(staging).empty());
    EXPECT_TRUE(ExtractPackage(path, staging, nullptr).Succeeded());
  }
}

TEST_F(ZipStreamTest, ATruncatedPackageIsNoArchive) {
  const std::string good = MixedPackage().Bytes();
  ZipWriter probe = MixedPackage();
  // Called for its effect: the offsets read below are known only once the package has been laid
  // out.
  probe.Bytes();
  // Cuts inside the first header, shortly after it, 12 bytes into the header of the sixth item, 50
  // bytes into the directory and just before the end. The later ones come after many items have
  // been written, so they also test the clearing of the folder.
  const std::size_t cuts[] = {10, 100, static_cast<std::size_t>(probe.localOffsets()[5]) + 12,
                              static_cast<std::size_t>(probe.directoryOffset()) + 50, good.size() - 5};
  for (std::size_t cut : cuts) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    const std::string bytes = good.substr(0, cut);
    const std::wstring path = Save(bytes, FormatWideText(L"cut%zu.zip", cut));
    const std::wstring staging = Folder(FormatWideText(L"cut%zu", cut));
    ZipStreamResult result = FeedInPieces(bytes, path, staging, [] { return std::size_t{4096}; });
    EXPECT_EQ(result.state, ZipStreamState::kFailed);
    // False even when nearly the whole file was there: without complete closing records it does
    // not count as an archive, whatever was read before.
    EXPECT_FALSE(result.archiveOpened);
    EXPECT_TRUE(ListFolder(staging).empty());
  }
}

TEST_F(ZipStreamTest, ItemsBeyondTheRoomGiveFailuresBeforeWriting) {
  ZipWriter zip;
  zip.AddFile("a.txt", std::string(1000, 'a')).AddFile("b.txt", std::string(1000, 'b'));
  const std::string bytes = zip.Bytes();
  const std::wstring path = Save(bytes);
  for (std::uint64_t room : {1999u, 2000u}) {
    ZipStreamOptions options;
    options.maxTotalBytes = room;
    const std::wstring staging = Folder(FormatWideText(L"room%u", static_cast<unsigned>(room)));
    ZipStreamResult result = FeedInPieces(bytes, path, staging, [] { return std::size_t{100}; }, options);
    if (room == 2000u) {
      EXPECT_EQ(result.state, ZipStreamState::kExtracted);
      continue;
    }
    EXPECT_EQ(result.state, ZipStreamState::kFailed);
    EXPECT_TRUE(result.noRoom);
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].item, L"b.txt");
    EXPECT_EQ(result.failures[0].reason, ItemError::kWriteFailed);
    EXPECT_TRUE(ListFolder(staging).empty());
  }
}

// Items inflated by workers beside the reading thread fail as items read
// one after the other do: the earliest damaged item is the one named,
// whether a later item is damaged too (in a worker or in the reading
// thread's own checks), however many workers there are and however the
// bytes arrive; everything written goes again.
TEST_F(ZipStreamTest, WorkersReportTheEarliestFailureAndLeaveNothing) {
  ZipWriter zip;
  for (int i = 0; i < 40; ++i) {
    ZipEntry e;
    e.name = FormatText("a/f%02d.bin", i);
    e.data = Bytes(20000 + static_cast<std::size_t>(i) * 100, static_cast<unsigned>(i), i % 2 == 0);
    e.deflate = i % 3 == 1;
    e.zstd = i % 3 == 2;
    e.corruptCrc = i == 12 || i == 30;
    e.encrypted = i == 35;  // refused by the reading thread itself
    zip.Add(e);
    if (i == 25) {  // a job whose frame's window is too large: decoded by the reading thread
      ZipEntry runs;
      runs.name = "runs.bin";
      runs.data = std::string(1200 * 1024, 'r');
      ZstdFrameOptions frame;
      frame.windowLog = 21;
      frame.rle = true;
      runs.body = ZstdFrame(runs.data, frame);
      runs.corruptCrc = true;
      zip.Add(runs);
    }
    if (i == 20) {  // too large to be a job
      ZipEntry big;
      big.name = "big.bin";
      big.data = Bytes(700 * 1024, 99, false);
      big.zstd = true;
      zip.Add(big);
    }
  }
  const std::string bytes = zip.Bytes();
  const std::wstring path = Save(bytes);
  std::mt19937 random(5);
  struct Feeding {
    const char* what;
    std::function<std::size_t()> next;
  } feedings[] = {
      {"all at once", [&] { return bytes.size(); }},
      {"1 byte to 5000", [&] { return std::size_t{1} + random() % 5000; }},
  };
  int round = 0;
  for (int workers : {0, 1, 3}) {
    for (const Feeding& feeding : feedings) {
      SCOPED_TRACE(FormatText("%d workers, ", workers) + feeding.what);
      ZipStreamOptions options;
      options.workers = workers;
      const std::wstring staging = Folder(FormatWideText(L"w%d", round++));
      ZipStreamResult result = FeedInPieces(bytes, path, staging, feeding.next, options);
      ASSERT_EQ(result.state, ZipStreamState::kFailed);
      ASSERT_EQ(result.failures.size(), 1u);
      EXPECT_EQ(result.failures[0].item, L"a" + std::wstring(kPathSeparator) + L"f12.bin");
      EXPECT_EQ(result.failures[0].reason, ItemError::kChecksumFailed);
      EXPECT_FALSE(result.noRoom);
      EXPECT_TRUE(ListFolder(staging).empty());
    }
  }
}

// A transfer that starts over from byte 0 with other bytes (a server that
// cannot resume, a package replaced meanwhile): the stream notices without
// being told, and Restart says it outright.
TEST_F(ZipStreamTest, AFileThatStartsOverStartsTheStreamOver) {
  // old.txt holds 5000 random bytes and only 3000 bytes of the package are shown at first, so the
  // stream is in the middle of an item when the file changes.
  const std::string first = ZipWriter().AddFile("old.txt", Bytes(5000, 1, false)).AddFile("x.txt", "x").Bytes();
  const std::string second = MixedPackage().Bytes();
  const std::wstring path = Save(second);
  const auto reference = Reference(path);
  for (bool told : {false, true}) {
    SCOPED_TRACE(told ? "told" : "noticed");
    const std::wstring staging = Folder(told ? L"told" : L"noticed");
    ZipStream stream(staging);
    MemorySource source(first);
    source.SetVisible(3000);
    ASSERT_EQ(stream.Pump(source, 3000, nullptr), ZipStreamState::kStreaming);
    source.Replace(second);
    if (told) stream.Restart();
    // Starts at 0 on purpose: the first Pump names fewer bytes than the 3000 already seen, which
    // is the hint for a stream that was not told. The loop ends before the full size, so the last
    // piece is left to Finish.
    for (std::size_t at = 0; at < second.size(); at += 1000) {
      source.SetVisible(at);
      stream.Pump(source, static_cast<std::int64_t>(at), nullptr);
    }
    source.SetVisible(second.size());
    ZipStreamResult result = stream.Finish(source, path, static_cast<std::int64_t>(second.size()), nullptr);
    ASSERT_EQ(result.state, ZipStreamState::kExtracted) << result.detail;
    // The reference has no old.txt, so this also proves that nothing of the first package
    // remained.
    EXPECT_EQ(Snapshot(staging), reference);
  }
}

TEST_F(ZipStreamTest, CancelRemovesWhatWasWritten) {
  const std::string bytes = MixedPackage().Bytes();
  const std::wstring path = Save(bytes);
  const std::wstring staging = Folder(L"staging");
  CancelFlag cancel;
  ZipStream stream(staging);
  MemorySource source(bytes);
  source.SetVisible(bytes.size() / 2);
  ASSERT_EQ(stream.Pump(source, static_cast<std::int64_t>(bytes.size() / 2), &cancel), ZipStreamState::kStreaming);
  // Makes sure there is something to remove; without it the empty folder further down would prove
  // nothing.
  EXPECT_FALSE(ListFolder(staging).empty());
  cancel.Cancel();
  // The flag outweighs the new bytes: they are offered in the same call but must not be extracted.
  EXPECT_EQ(stream.Pump(source, static_cast<std::int64_t>(bytes.size()), &cancel), ZipStreamState::kCancelled);
  EXPECT_TRUE(ListFolder(staging).empty());
  // Cancelling is final. Finish has the complete package at hand and still must not extract it.
  EXPECT_EQ(stream.Finish(source, path, static_cast<std::int64_t>(bytes.size()), &cancel).state,
            ZipStreamState::kCancelled);
}

}  // namespace
