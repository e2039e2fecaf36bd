#include "tests/install/zip_stream_fixture.h"

#include <filesystem>
#include <random>

#include "install/archive/extract_package.h"
#include "sys/path.h"
#include "sys/text.h"
#include "tests/install/file_metadata.h"

namespace fs = std::filesystem;

namespace stream_fixture {

namespace {

fs::path ToPath(const std::wstring& path) { return fs::u8path(WideToUtf8(path)); }

}  // namespace

std::map<std::string, std::string> Snapshot(const std::wstring& root) {
  std::map<std::string, std::string> entries;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(ToPath(root), ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::string rel = fs::relative(it->path(), ToPath(root)).u8string();
    if (it->is_directory()) {
      entries[rel] = "dir";
      continue;
    }
    entries[rel] = "file:" + ReadFileBytes(Utf8ToWide(it->path().u8string())).value_or("?") +
                   FileMetadataText(*it);
  }
  return entries;
}

std::string Bytes(std::size_t size, unsigned seed, bool compressible) {
  std::mt19937 random(seed);
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    out[i] = compressible ? static_cast<char>("abcdefgh \n"[random() % 10]) : static_cast<char>(random());
  }
  return out;
}

ZipWriter MixedPackage() {
  ZipWriter zip;
  zip.AddFolder("bin/").AddFolder("empty/");
  int count = 2;
  for (int i = 0; i < 36; ++i) {
    ZipEntry e;
    e.name = i % 3 == 0 ? "bin/f" + std::to_string(i) + ".dat" : "lib/x/y" + std::to_string(i % 4) + "/" + std::to_string(i) + ".txt";
    std::size_t size = i == 7 ? 0 : static_cast<std::size_t>((i * 7919) % 9000);
    if (i == 10 || i == 11) size = 300 * 1024;  // longer than a read buffer
    e.data = Bytes(size, static_cast<unsigned>(i), i % 2 == 0);
    e.deflate = i % 4 == 0 || i % 4 == 2;
    e.zstd = i % 4 == 3;
    if (i == 15) {  // sizes in the header and the descriptor
      e.descriptor = ZipEntry::Descriptor::kSigned;
      e.localValuesWithDescriptor = true;
    }
    if (e.deflate && i % 3 == 1) e.descriptor = ZipEntry::Descriptor::kSigned;
    if (e.deflate && i % 3 == 2) e.descriptor = ZipEntry::Descriptor::kUnsigned;
    e.zip64 = i % 5 == 0;
    e.madeBy = 3;
    e.externalAttributes = (i % 4 == 0 ? 0100755u : 0100640u) << 16;
    // Some with the local header's time only: their finish differs in the
    // mode alone.
    if (i % 6 != 5) e.centralExtra = ExtendedTimestamp(1700000000u + static_cast<std::uint32_t>(i) * 3600u);
    zip.Add(e);
    ++count;
  }
  zip.AddFile("dup.txt", "the first").AddFile("readme.txt", "read me").AddFile("dup.txt", "the second");
  ZipEntry large;  // too large for a worker: the reading thread decodes it
  large.name = "lib/large.bin";
  large.data = Bytes(700 * 1024, 77, false);
  large.zstd = true;
  zip.Add(large);
  // Small in the package, large once decoded: a worker takes the one whose
  // frame has a small window, the reading thread the one whose window is
  // its whole content.
  for (unsigned windowLog : {17u, 21u}) {
    ZipEntry runs;
    runs.name = "lib/runs" + std::to_string(windowLog) + ".bin";
    runs.data = std::string(600 * 1024, 'r') + std::string(600 * 1024, 's');
    ZstdFrameOptions frame;
    frame.windowLog = windowLog;
    frame.rle = true;
    runs.body = ZstdFrame(runs.data, frame);
    zip.Add(runs);
  }
  count += 6;
  zip.ClaimZip64Count(static_cast<std::uint64_t>(count));
  return zip;
}

std::map<std::string, std::string> StreamFixture::Reference(const std::wstring& package) {
  std::wstring inst = Folder(L"reference" + std::to_wstring(references_++));
  EXPECT_TRUE(ExtractPackage(package, inst, nullptr).Succeeded());
  return Snapshot(inst);
}

}  // namespace stream_fixture
