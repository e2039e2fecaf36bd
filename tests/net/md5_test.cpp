#include "net/md5.h"

#include <gtest/gtest.h>

namespace {

TEST(Md5, MatchesReferenceDigests) {
  struct Case {
    std::string text;
    const char* digest;
  };
  // RFC 1321's suite, plus the lengths around the 56-byte padding boundary
  // where the length field spills into another block.
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
      {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
      {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
      {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
      {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Md5Hex(c.text), c.digest) << c.text.size() << " bytes";
  }
}

TEST(Md5, IncrementalUpdatesAndRepeatedDigestAgree) {
  std::string text(200, 'x');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 37);
  Md5Context context;
  // Pieces that straddle block boundaries in uneven steps.
  for (std::size_t at = 0, step = 1; at < text.size(); at += step, step = step * 2 + 1) {
    std::size_t take = std::min(step, text.size() - at);
    context.Update(text.data() + at, take);
  }
  std::string first = context.HexDigest();
  EXPECT_EQ(first, Md5Hex(text));
  EXPECT_EQ(context.HexDigest(), first);
  context.Reset();
  EXPECT_EQ(context.HexDigest(), "d41d8cd98f00b204e9800998ecf8427e");
}

}  // namespace
