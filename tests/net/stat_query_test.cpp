#include "net/stat_query.h"

#include <gtest/gtest.h>

#include "net/md5.h"
#include "net/stat_event.h"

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
      // Code page 936 bytes pass through; 0x5C as a trailing byte is escaped
      // like any backslash and restored byte-wise by the endpoint.
      {"\xd6\xd0\x95\x5c", "\xd6\xd0\x95\\\\", "\xd6\xd0\x95\\"},
      {"{\"k\":\"v\"}", "{\\\"k\\\":\\\"v\\\"}", "{\"k\":\"v\"}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeJsonValue(c.in), c.json) << c.in;
    EXPECT_EQ(EscapeQueryText(c.in), c.query) << c.in;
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
