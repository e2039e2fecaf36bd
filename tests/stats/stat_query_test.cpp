#include "stats/stat_query.h"

#include <gtest/gtest.h>

#include "net/md5.h"
#include "stats/stat_event.h"

namespace {

InstallContext SampleContext() {
  InstallContext ctx;
  ctx.machineId = "0123456789abcdef0123456789abcdef";
  ctx.appVer = "1.0.0.3";
  ctx.bdvid = "a17";
  return ctx;
}

TEST(StatQuery, OrdinaryEventIsComposedByteForByte) {
  InstallContext ctx = SampleContext();
  std::string sign = StatSignature("tazel", ctx.machineId, "install", "1700000000", "K");
  EXPECT_EQ(sign, Md5Hex("tazel" + ctx.machineId + "install1700000000K"));
  std::string url = ComposeStatUrl("stats.example", ctx, "tazel", "install", "inst", "web",
                                   1700000000LL, "K");
  EXPECT_EQ(url,
            "https://stats.example/api/count/flow?data={\"appid\":\"tazel\",\"mac\":\"" +
                ctx.machineId +
                "\",\"appver\":\"1.0.0.3\",\"fathernode\":\"inst\",\"node\":\"install\","
                "\"time\":\"1700000000\",\"pos\":\"web\",\"sign\":\"" + sign +
                "\",\"bdvid\":\"a17\"}");
}

TEST(StatQuery, EmptyValuesKeepTheirKeysAndEmptyBdvidIsSentAsEmpty) {
  InstallContext ctx = SampleContext();
  ctx.bdvid.clear();
  ctx.appVer.clear();
  std::string url = ComposeStatUrl("h", ctx, "tazel", "inst", "", "", 5, "K");
  EXPECT_NE(url.find("\"appver\":\"\",\"fathernode\":\"\",\"node\":\"inst\",\"time\":\"5\","
                     "\"pos\":\"\""),
            std::string::npos);
  EXPECT_NE(url.find("\"bdvid\":\"empty\"}"), std::string::npos);
}

TEST(StatQuery, SignatureCoversOnlyIdMachineNodeAndTime) {
  InstallContext a = SampleContext();
  InstallContext b = a;
  b.appVer = "9.9";
  b.bdvid = "other";
  auto sign_of = [](const std::string& url) {
    std::size_t at = url.find("\"sign\":\"") + 8;
    return url.substr(at, 32);
  };
  std::string base = sign_of(ComposeStatUrl("h", a, "tazel", "install", "inst", "p", 42, "K"));
  EXPECT_EQ(base, sign_of(ComposeStatUrl("h", b, "tazel", "install", "", "q", 42, "K")));
  EXPECT_NE(base, sign_of(ComposeStatUrl("h", a, "tazel", "install", "inst", "p", 43, "K")));
  EXPECT_NE(base, sign_of(ComposeStatUrl("h", a, "tazel", "iclose", "inst", "p", 42, "K")));
}

TEST(StatQuery, OnlyDangerousBytesAreEscaped) {
  struct Case {
    std::string in;
    std::string json;
    std::string query;
  };
  const Case cases[] = {
      {"web", "web", "web"},
      {"b (1)", "b (1)", "b%20(1)"},
      {"a#b&c", "a#b&c", "a%23b%26c"},
      {"50%+1", "50%+1", "50%25%2B1"},
      {"say \"hi\"", "say \\\"hi\\\"", "say%20\"hi\""},
      {"back\\slash", "back\\\\slash", "back\\slash"},
      {"tab\there\x01", "tab\\there\\u0001", "tab%09here%01"},
      {"{\"k\":\"v\"}", "{\\\"k\\\":\\\"v\\\"}", "{\"k\":\"v\"}"},
      {"\xd6\xd0\x95\x5c", "\xd6\xd0\x95\x5c", "\xd6\xd0\x95\x5c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeJsonValue(c.in), c.json) << c.in;
    EXPECT_EQ(EscapeQueryText(c.in), c.query) << c.in;
  }
}

// Code page 936 text is read a character at a time: a second byte 0x5C
// belongs to its character and stays as it is; only a backslash standing
// on its own is escaped.
TEST(StatQuery, Cp936CharactersPassWhole) {
  const std::pair<std::string, std::string> cases[] = {
      {"\xd6\xd0\xce\xc4", "\xd6\xd0\xce\xc4"},              // ordinary characters
      {"\x95\x5c", "\x95\x5c"},                              // 0x5C as second byte
      {"\xd6\xd0\x95\x5c\x5c", "\xd6\xd0\x95\x5c\\\\"},         // then a real backslash
      {"\x95\x95\x5c", "\x95\x95\\\\"},                     // pairs are read from the left
      {"\x81\x40\xfe\xfe", "\x81\x40\xfe\xfe"},              // the ends of both ranges
      {"\x95\x22", "?\\\""},     // no second byte: the escape's backslash would be taken as one
      {"\x95\n", "?\\n"},
      {"\xe4\xb8\xad\x22", "\xe4\xb8?\\\""},  // UTF-8 text read as pairs leaves a byte alone
      {"\x95\x7f\x5c", "\x95\x7f\\\\"},                     // nor is 0x7F
      {"\x80\x5c", "\x80\\\\"},                            // 0x80 opens no character
      {"a\\\x95", "a\\\\\x95"},                           // a lone first byte at the end
  };
  for (const auto& [in, json] : cases) {
    EXPECT_EQ(EscapeJsonValue(in), json) << in;
  }
}

TEST(StatQuery, LongTagsAreNotTruncated) {
  InstallContext ctx = SampleContext();
  std::string pos(2000, 'p');
  std::string url = ComposeStatUrl("h", ctx, "tazel", "inst", "", pos.c_str(), 1, "K");
  EXPECT_NE(url.find("\"pos\":\"" + pos + "\""), std::string::npos);
  EXPECT_EQ(url.back(), '}');
}

}  // namespace
