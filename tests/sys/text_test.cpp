/*
 * Pins down the text helpers of sys/text.h by exact expected strings: printf-style formatting,
 * conversion between wide text and UTF-8 or code page 936, ASCII lower-casing and in-place
 * replacement. The tests share no state, so each can run alone. Non-ASCII text is written as
 * escapes, so the expectations do not depend on how the compiler decodes the source.
 */
#include "sys/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FormatTextTest, Conversions) {
  EXPECT_EQ(FormatText("%d-%02d-%02d %02d:%02d:%02d %03d", 2024, 2, 1, 9, 5, 3, 7),
            "2024-02-01 09:05:03 007");
  // The magnitude is 2^53 + 1, the first whole number a double cannot hold, so a detour through
  // floating point would change the last digit.
  EXPECT_EQ(FormatText("%lld", -9007199254740993LL), "-9007199254740993");
  // The letter case follows each conversion: %04X gives 3D4E, while %04x gives 4a5b.
  EXPECT_EQ(FormatText("{%08X-%04X-%04x-%02X}", 0x9F1C2A7Bu, 0x3D4Eu, 0x4A5Bu, 0x8Cu),
            "{9F1C2A7B-3D4E-4a5b-8C}");
  EXPECT_EQ(FormatText("%.2f GB", 5.0), "5.00 GB");
  // With no decimals 24.6 rounds to 25, and %% leaves one percent sign.
  EXPECT_EQ(FormatText("%.0lf%%", 24.6), "25%");
  EXPECT_EQ(FormatText("%f", 1.734871), "1.734871");
  EXPECT_EQ(FormatText("%s%s%d", "ab", "", -3), "ab-3");
  EXPECT_EQ(FormatText("%u", 4294967295u), "4294967295");
}

TEST(FormatTextTest, WideFormatTakesWideStrings) {
  // The same meaning of %s on every platform: wide text in a wide format.
  EXPECT_EQ(FormatWideText(L"%s%s\\", L"C:\\Apps\\", L"TazelTool"), L"C:\\Apps\\TazelTool\\");
  EXPECT_EQ(FormatWideText(L"\u6b63\u5728\uff1a%.0lf%%", 2.0), L"\u6b63\u5728\uff1a2%");
  EXPECT_EQ(FormatWideText(L"%s%s%d.del", L"/t/", L"1.500000", 5), L"/t/1.5000005.del");
}

TEST(FormatTextTest, LongOutputIsReturnedWhole) {
  // 1023 units fit the first buffer; 1024 and 5000 need the larger ones.
  for (std::size_t length : {1023u, 1024u, 5000u}) {
    std::string narrow(length, 'x');
    EXPECT_EQ(FormatText("%s", narrow.c_str()), narrow) << length;
    std::wstring wide(length, L'y');
    EXPECT_EQ(FormatWideText(L"%s", wide.c_str()), wide) << length;
  }
}

TEST(FormatTextTest, OutputPastTheLimitIsEmpty) {
  // 33554431 is 2^25 - 1, the longest output returned. One character more gives an empty string,
  // not a shortened one.
  std::string fits(33554431, 'a');
  EXPECT_EQ(FormatText("%s", fits.c_str()).size(), fits.size());
  std::string too_long(33554432, 'a');
  EXPECT_EQ(FormatText("%s", too_long.c_str()), "");
}

TEST(Utf8Test, Conversions) {
  EXPECT_EQ(Utf8ToWide(""), L"");
  // The explicit length 5 puts the null inside the string; the conversion stops there and drops
  // "cd".
  EXPECT_EQ(Utf8ToWide(std::string("ab\0cd", 5)), L"ab");
  EXPECT_EQ(Utf8ToWide("abc"), L"abc");
  EXPECT_EQ(Utf8ToWide("\xe6\xb3\xb0\xe6\xb3\xbd"), L"\u6cf0\u6cfd");
  EXPECT_EQ(WideToUtf8(L"\u6cf0"), "\xe6\xb3\xb0");
  // U+1F600 is one wchar_t where that has 32 bits and a surrogate pair where it has 16; both must
  // give the same four bytes.
  EXPECT_EQ(WideToUtf8(L"a\U0001F600"), "a\xf0\x9f\x98\x80");
  EXPECT_EQ(WideToUtf8(std::wstring(L"ab\0cd", 5)), "ab");
}

TEST(Utf8Test, MalformedInputBecomesReplacementCharacters) {
  EXPECT_EQ(Utf8ToWide("a\xff" "b"), L"a\ufffdb");
  // A character cut between two chunks, as a body writer may see it.
  EXPECT_EQ(Utf8ToWide("x\xe6\xb3"), L"x\ufffd");
  // The two bytes begin one three-byte character and become a single U+FFFD, so a round trip does
  // not bring back malformed input.
  EXPECT_EQ(WideToUtf8(Utf8ToWide("\xe6\xb3")), "\xef\xbf\xbd");
}

TEST(Cp936Test, RoundTripAndStopAtUnconvertible) {
  const std::string display_name = "\xcc\xa9\xd4\xf3\xce\xc4\xd7\xd6\xca\xb6\xb1\xf0";
  EXPECT_EQ(Cp936ToWide(display_name), L"\u6cf0\u6cfd\u6587\u5b57\u8bc6\u522b");
  EXPECT_EQ(WideToCp936(L"\u6cf0\u6cfd\u6587\u5b57\u8bc6\u522b"), display_name);
  EXPECT_EQ(WideToCp936(L"C:\\Apps\\"), "C:\\Apps\\");
  // U+0E01 (Thai) has no code page 936 form: the result ends before it.
  EXPECT_EQ(WideToCp936(L"ab\u0e01cd"), "ab");
  EXPECT_EQ(Cp936ToWide(std::string("ab\0\xcc\xa9", 5)), L"ab");
  EXPECT_EQ(Cp936ToWide(""), L"");
}

TEST(LowerAsciiTest, OnlyAsciiLettersChange) {
  // U+00C4 does have a lower-case form, yet it must stay as it is.
  std::wstring text = L"ABC-\u00c4z";
  LowerAsciiInPlace(text);
  EXPECT_EQ(text, L"abc-\u00c4z");
  std::wstring empty;
  LowerAsciiInPlace(empty);
  EXPECT_TRUE(empty.empty());
}

TEST(ReplaceAllTest, Cases) {
  struct Case {
    const char* find;
    const char* replacement;
    const char* text;
    const char* expected;
    std::size_t count;
  } cases[] = {
      {" ", "%20", "a b c", "a%20b%20c", 2},
      {"aa", "a", "aaaa", "aa", 2},
      {"", "x", "abc", "abc", 0},
      {"a", "aa", "aba", "aabaa", 2},  // inserted text is never rescanned
      {"z", "y", "abc", "abc", 0},
      {"b", "", "abcb", "ac", 2},
  };
  for (const Case& c : cases) {
    // Each case needs its own copy, because the call edits the text in place and returns only the
    // count. For "aaaa" with "aa" to "a", the matches at 0 and 2 give "aa" and 2.
    std::string text = c.text;
    EXPECT_EQ(ReplaceAllOccurrences(c.find, c.replacement, text), c.count) << c.text;
    EXPECT_EQ(text, c.expected);
  }
  std::string empty;
  EXPECT_EQ(ReplaceAllOccurrences("a", "b", empty), 0u);
}

}  // namespace
