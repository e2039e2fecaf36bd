// The workers share their decoders: a package whose jobs come one at a
// time keeps one decoder (and one Zstandard window) however many threads
// there are, and jobs that run at once never need more than the threads.
#include "install/archive/zip_stream_workers.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "install/files/item_file.h"
#include "sys/path.h"
#include "sys/text.h"
#include "tests/install/zip_writer.h"
#include "tests/test_environment.h"

namespace {

std::string Content(int seed) {
  std::string text;
  for (int i = 0; text.size() < 300000; ++i) text += FormatText("line %d of item %d\n", i % 977, seed);
  return text;
}

ItemJob Job(std::size_t index, const std::wstring& path, const std::string& content) {
  ItemJob job;
  job.index = index;
  job.offset = index * 1000;
  job.name = FormatWideText(L"f%d", static_cast<int>(index));
  job.path = path;
  job.out = CreateItemFile(path);
  const std::string frame = ZstdFrame(content);
  job.data.assign(frame.begin(), frame.end());
  job.method = 93;
  job.size = content.size();
  job.crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const unsigned char*>(content.data()), static_cast<uInt>(content.size())));
  return job;
}

TEST(ZipStreamWorkersTest, DecodersAreAsManyAsJobsThatRanAtOnce) {
  ScopedTempDir dir;
  auto pathOf = [&](std::size_t i) { return dir.path() + kPathSeparator + FormatWideText(L"f%d", static_cast<int>(i)); };
  ZipStreamWorkers workers(4, nullptr);
  // One at a time, with the threads idle between the jobs.
  for (std::size_t i = 0; i < 12; ++i) {
    workers.Submit(Job(i, pathOf(i), Content(static_cast<int>(i))));
    workers.Wait();
  }
  EXPECT_EQ(workers.Decoders(), 1u);
  // Many at once: the pool grows, never beyond the threads.
  for (std::size_t i = 12; i < 40; ++i) {
    ASSERT_TRUE(workers.HasRoom(1, ItemDecoder::WindowBytes(93, 300000)));
    workers.Submit(Job(i, pathOf(i), Content(static_cast<int>(i))));
  }
  workers.Wait();
  EXPECT_FALSE(workers.EarliestFailure().has_value());
  EXPECT_GE(workers.Decoders(), 1u);
  EXPECT_LE(workers.Decoders(), 4u);
  for (std::size_t i = 0; i < 40; ++i) EXPECT_EQ(ReadFileBytes(pathOf(i)), Content(static_cast<int>(i))) << i;
}

}  // namespace
