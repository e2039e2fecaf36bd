// The item decoder's Zstandard rule: what the format allows in one stream
// (frames one after the other, skippable frames) is taken, the rest has a
// defined outcome. Each case runs twice, the data given all at once and a
// byte at a time, which must not change the outcome: a frame header split
// over many pieces is judged as a whole. The stored and deflated methods
// are pinned by the readers' tests (zip_reader_test, zip_stream_test).
#include "install/archive/item_decoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "install/archive/zip_format.h"
#include "tests/install/zip_writer.h"

namespace {

std::string Text(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) text += "line " + std::to_string(i * 7 % 13) + " of the item, said again and again\n";
  return text;
}

// Text(40) as `zstd -19 --no-check` compresses it: Huffman-coded literals
// and FSE-coded sequences, which the hand-made raw frames do not reach.
const std::string kCompressed(
    "\x28\xb5\x2f\xfd\x60\x71\x05\xbd\x02\x00\x12\x83\x0b\x12\x90\xcf\x01\x98\x19\x15\xd8\xa0\xbb\x33\x06\x1b\x62"
    "\xe0\x62\xec\x33\x3a\xe7\x6b\xbe\xe5\x4b\xd4\x48\x8b\x80\xe4\xcb\x66\xc7\x5f\xcd\xf4\x21\xb2\xda\x67\xaf\xbe"
    "\xcd\x8b\x33\xd9\x30\x0f\xa0\x30\xee\xf5\xff\x0c\x50\xd3\x84\xa5\x1b\x56\x6c\xf8\x03\xf2\x92\x65\x2d\x27\x59"
    "\xd6\xf2\x91\xe5\xd2\xe5\xe5\xe5\xe5\x5a\x58\x08\x4c\x33\x26\x03",
    97);

struct Outcome {
  ItemError error = ItemError::kNone;
  std::string output;
};

// Decodes `data` as an item declared to hold `size` bytes, in pieces of
// `piece` bytes, through to End.
Outcome Decode(ItemDecoder& decoder, const std::string& data, std::uint64_t size, std::size_t piece) {
  Outcome outcome;
  const ItemDecoder::Sink sink = [&](const unsigned char* bytes, std::size_t n) {
    outcome.output.append(reinterpret_cast<const char*>(bytes), n);
    return ItemStatus{};
  };
  ItemStatus status = decoder.Begin(zip_format::kMethodZstd, size);
  for (std::size_t at = 0; status.ok() && at < data.size(); at += piece) {
    std::size_t used = 0;
    const std::size_t n = std::min(piece, data.size() - at);
    status = decoder.Take(reinterpret_cast<const unsigned char*>(data.data() + at), n, sink, &used);
    EXPECT_TRUE(!status.ok() || used == n);
  }
  if (status.ok()) status = decoder.End();
  outcome.error = status.error;
  return outcome;
}

TEST(ItemDecoderTest, ZstandardFramesAreTakenAsTheFormatAllowsAndTheRestRefused) {
  const std::string a = Text(30), b = Text(7), compressed_text = Text(40);
  const std::string a_frame = ZstdFrame(a), b_frame = ZstdFrame(b);
  ZstdFrameOptions undeclared;
  undeclared.declaredSize = -2;
  ZstdFrameOptions over;
  over.declaredSize = static_cast<std::int64_t>(a.size()) + 1;
  ZstdFrameOptions under;
  under.declaredSize = 10;
  ZstdFrameOptions dictionary;
  dictionary.dictId = 7;
  ZstdFrameOptions window_8m, window_16m;
  window_8m.windowLog = 23;
  window_16m.windowLog = 24;
  ZstdFrameOptions checksum;
  checksum.checksum = true;
  struct Case {
    const char* what;
    std::string data;
    std::uint64_t size;
    ItemError error;
    std::string output;  // when there is no error
  } cases[] = {
      {"one frame", a_frame, a.size(), ItemError::kNone, a},
      {"a frame of compressed blocks", kCompressed, compressed_text.size(), ItemError::kNone, compressed_text},
      {"frames one after the other", a_frame + b_frame + kCompressed, a.size() + b.size() + compressed_text.size(),
       ItemError::kNone, a + b + compressed_text},
      {"skippable frames before, between and after",
       ZstdSkippableFrame("x") + a_frame + ZstdSkippableFrame("") + b_frame + ZstdSkippableFrame(std::string(3000, 'z')),
       a.size() + b.size(), ItemError::kNone, a + b},
      {"no frame at all: an empty item", "", 0, ItemError::kNone, ""},
      {"an empty frame", ZstdFrame(""), 0, ItemError::kNone, ""},
      {"a frame that does not declare its size", ZstdFrame(a, undeclared), a.size(), ItemError::kNone, a},
      {"a window of 8 MiB", ZstdFrame(a, window_8m), a.size(), ItemError::kNone, a},
      {"a frame declaring more than the item's size", ZstdFrame(a, over), a.size(), ItemError::kSizeMismatch, ""},
      {"a second frame declaring more than is left", a_frame + b_frame, a.size() + b.size() - 1,
       ItemError::kSizeMismatch, ""},
      {"an undeclared frame putting out more than the item's size", ZstdFrame(a, undeclared), a.size() - 1,
       ItemError::kSizeMismatch, ""},
      {"a frame declaring less than its blocks hold", ZstdFrame(a, under), a.size(), ItemError::kReadFailed, ""},
      {"a frame cut short in a block", a_frame.substr(0, a_frame.size() - 5), a.size(), ItemError::kReadFailed, ""},
      {"a frame cut short in its header", a_frame.substr(0, 7), a.size(), ItemError::kReadFailed, ""},
      {"a second frame cut short", a_frame + b_frame.substr(0, 20), a.size() + b.size(), ItemError::kReadFailed, ""},
      {"a skippable frame cut short", a_frame + ZstdSkippableFrame("skipped").substr(0, 10), a.size(),
       ItemError::kReadFailed, ""},
      {"a frame that needs a dictionary", ZstdFrame(a, dictionary), a.size(), ItemError::kUnsupportedMethod, ""},
      {"a window of 16 MiB", ZstdFrame(a, window_16m), a.size(), ItemError::kUnsupportedMethod, ""},
      {"zero bytes after the last frame", a_frame + std::string(4, '\0'), a.size(), ItemError::kReadFailed, ""},
      {"bytes that are no frame", "not a frame at all", 18, ItemError::kReadFailed, ""},
      {"a frame's content checksum is wrong", ZstdFrame(a, checksum), a.size(), ItemError::kChecksumFailed, ""},
  };
  ItemDecoder decoder(4096);  // output in several pieces, and reused from case to case
  for (const Case& c : cases) {
    for (std::size_t piece : {c.data.size() + 1, std::size_t{1}}) {
      SCOPED_TRACE(std::string(c.what) + (piece == 1 ? ", a byte at a time" : ", all at once"));
      const Outcome outcome = Decode(decoder, c.data, c.size, piece);
      EXPECT_EQ(outcome.error, c.error);
      if (c.error != ItemError::kNone) continue;
      EXPECT_EQ(outcome.output, c.output);
      const auto crc = static_cast<std::uint32_t>(
          crc32(0, reinterpret_cast<const Bytef*>(c.output.data()), static_cast<uInt>(c.output.size())));
      EXPECT_TRUE(decoder.Check(c.size, crc).ok());
      EXPECT_EQ(decoder.Check(c.size, crc ^ 1).error, ItemError::kChecksumFailed);
    }
  }
}

// A frame that declares more than the item holds is refused on its header:
// nothing of it reaches the sink.
TEST(ItemDecoderTest, AnOverstatedFrameIsRefusedBeforeAnyOutput) {
  const std::string a = Text(30);
  ZstdFrameOptions over;
  over.declaredSize = 1ll << 40;
  ItemDecoder decoder;
  const Outcome outcome = Decode(decoder, ZstdFrame(a, over) , a.size(), 1 << 16);
  EXPECT_EQ(outcome.error, ItemError::kSizeMismatch);
  EXPECT_TRUE(outcome.output.empty());
  EXPECT_EQ(decoder.written(), 0u);
}

}  // namespace
