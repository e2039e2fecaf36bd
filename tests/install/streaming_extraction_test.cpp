// The stream on a thread of its own, fed by a file that grows as a
// download writes it: it follows the file, starts over with it, sees a
// cancel without more bytes, and its threads are always joined.
#include "install/archive/streaming_extraction.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "install/package/package_signature.h"
#include "sys/cancel_flag.h"
#include "sys/files.h"
#include "tests/install/zip_stream_fixture.h"
#include "tests/install/zip_writer.h"
#include "tests/test_environment.h"

namespace {

using namespace stream_fixture;

class StreamingExtractionTest : public StreamFixture {};

// The threaded form against a real growing file: a writer appends the
// package in random pieces, tells each, and is held while the stream lags;
// the file is renamed when complete, as the download does.
class GrowingFile {
 public:
  explicit GrowingFile(const std::wstring& path) : file_(OpenFile(path, "wb")) {}
  std::int64_t Append(const std::string& bytes, std::size_t at, std::size_t size) {
    std::fwrite(bytes.data() + at, 1, size, file_.get());
    std::fflush(file_.get());
    return static_cast<std::int64_t>(at + size);
  }
  void Close() { file_.reset(); }

 private:
  ScopedFile file_;
};

TEST_F(StreamingExtractionTest, ThreadFollowsAGrowingFileAndFinishesAfterTheRename) {
  const std::string bytes = MixedPackage().Bytes();
  const std::wstring part = temp_.path() + L"package.zip.part";
  const std::wstring package = temp_.path() + L"package.zip";
  ASSERT_TRUE(WriteFileBytes(temp_.path() + L"reference.zip", bytes));
  const auto reference = Reference(temp_.path() + L"reference.zip");
  const std::wstring staging = Folder(L"staging");
  auto cancel = std::make_shared<CancelFlag>();
  ZipStreamOptions options;
  options.computeSha512 = true;
  ZipStreamResult result;
  {
    StreamingExtraction extraction(part, staging, cancel, options);
    GrowingFile file(part);
    std::mt19937 random(11);
    std::size_t at = 0;
    while (at < bytes.size()) {
      const std::size_t size = std::min<std::size_t>(bytes.size() - at, 1 + random() % 40000);
      extraction.Advance(file.Append(bytes, at, size));
      at += size;
      EXPECT_TRUE(extraction.WaitWhileBehind(64 * 1024, std::chrono::seconds(20)));
      EXPECT_LE(extraction.consumed(), static_cast<std::int64_t>(at));
    }
    file.Close();
    ASSERT_TRUE(RenamePath(part, package));
    result = extraction.Finish(package, static_cast<std::int64_t>(bytes.size()));
  }
  ASSERT_EQ(result.state, ZipStreamState::kExtracted) << result.detail;
  EXPECT_EQ(Snapshot(staging), reference);
  std::optional<std::string> digest = FileSha512(package);
  ASSERT_TRUE(digest);
  EXPECT_EQ(result.sha512, *digest);
}

TEST_F(StreamingExtractionTest, ThreadStartsOverCancelsAndIsAlwaysJoined) {
  const std::string first = MixedPackage().Bytes();
  const std::string second = ZipWriter().AddFile("only.txt", "the new package").Bytes();
  const std::wstring part = temp_.path() + L"p.part";
  // Started over: a first package half written, then the file replaced.
  {
    const std::wstring staging = Folder(L"over");
    StreamingExtraction extraction(part, staging, nullptr);
    {
      GrowingFile file(part);
      extraction.Advance(file.Append(first, 0, first.size() / 2));
      EXPECT_TRUE(extraction.WaitWhileBehind(0, std::chrono::seconds(20)));
    }
    extraction.Restart();
    GrowingFile file(part);
    extraction.Advance(file.Append(second, 0, second.size()));
    file.Close();
    ZipStreamResult result = extraction.Finish(part, static_cast<std::int64_t>(second.size()));
    ASSERT_EQ(result.state, ZipStreamState::kExtracted) << result.detail;
    EXPECT_EQ(ListFolder(staging).size(), 1u);
    EXPECT_EQ(ReadFileBytes(staging + L"only.txt").value_or(""), "the new package");
  }
  // Cancelled mid-way: seen by the thread without any more bytes.
  {
    const std::wstring staging = Folder(L"cancelled");
    auto cancel = std::make_shared<CancelFlag>();
    StreamingExtraction extraction(part, staging, cancel);
    GrowingFile file(part);
    extraction.Advance(file.Append(first, 0, first.size() / 2));
    EXPECT_TRUE(extraction.WaitWhileBehind(0, std::chrono::seconds(20)));
    cancel->Cancel();
    for (int i = 0; i < 100 && extraction.state() != ZipStreamState::kCancelled; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(extraction.state(), ZipStreamState::kCancelled);
    EXPECT_TRUE(ListFolder(staging).empty());
    EXPECT_EQ(extraction.Finish(part, static_cast<std::int64_t>(first.size() / 2)).state,
              ZipStreamState::kCancelled);
  }
  // Abandoned: the destructor stops and joins the thread and clears up.
  {
    const std::wstring staging = Folder(L"abandoned");
    {
      StreamingExtraction extraction(part, staging, nullptr);
      GrowingFile file(part);
      extraction.Advance(file.Append(first, 0, first.size() / 2));
      EXPECT_TRUE(extraction.WaitWhileBehind(0, std::chrono::seconds(20)));
      EXPECT_GT(extraction.itemsWritten(), 0);
    }
    EXPECT_TRUE(ListFolder(staging).empty());
  }
}

}  // namespace
