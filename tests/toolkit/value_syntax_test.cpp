/*
 * Checks how text from skin files turns into rectangles, lengths, colours, image descriptions,
 * package paths, alignment bits and wrapped lines. The tests call free functions on literals and
 * share no state, so their order does not matter. Where many inputs go to one function, a table is
 * looped over and the failing input is printed. The wrapping test at the end uses its own measurer
 * with a constant character width, which turns the expected breaks into plain arithmetic.
 */
#include <gtest/gtest.h>

#include "toolkit/core/image_description.h"
#include "toolkit/core/skin_path.h"
#include "toolkit/core/text_layout.h"
#include "toolkit/core/value_syntax.h"

namespace tk {
namespace {

// The fields fill in order and nothing is shifted or guessed: "1,,3" stores 1, stops at the gap,
// and leaves the 3 unread.
TEST(ValueSyntax, RectanglesFillMissingTrailingNumbersWithZero) {
  struct Case {
    const wchar_t* text;
    Rect expected;
  } cases[] = {
      {L"15", {15, 0, 0, 0}},          {L"0,82", {0, 82, 0, 0}},
      {L"18,10,0", {18, 10, 0, 0}},    {L"45,15,45,0", {45, 15, 45, 0}},
      {L"", {0, 0, 0, 0}},             {L"-3,4", {-3, 4, 0, 0}},
      {L"1,,3", {1, 0, 0, 0}},  // a missing number ends the list
  };
  // The input is streamed into the message because every row fails at the same source position.
  for (const auto& c : cases) EXPECT_EQ(ParseRect(c.text), c.expected) << c.text;
  EXPECT_EQ(ParsePair(L"600,400"), (Size{600, 400}));
}

TEST(ValueSyntax, BooleansAndLengths) {
  EXPECT_TRUE(ParseBool(L"true"));
  // The match is case-sensitive, and other text counts as false instead of raising an error.
  EXPECT_FALSE(ParseBool(L"True"));
  EXPECT_FALSE(ParseBool(L"1"));
  EXPECT_EQ(ParseLength(L"stretch"), (Length{Length::Kind::kStretch, 0}));
  EXPECT_EQ(ParseLength(L"auto"), (Length{Length::Kind::kAuto, 0}));
  EXPECT_EQ(ParseLength(L"219"), (Length{Length::Kind::kFixed, 219}));
  // A negative number yields no value instead of being clamped, so it stays distinct from a fixed
  // length of 0.
  EXPECT_FALSE(ParseLength(L"-5").has_value());
}

TEST(ValueSyntax, ColourDeclarationsSkipTheFirstCharacter) {
  // The digits after the skipped character are alpha, red, green and blue in hexadecimal, in
  // either letter case: here alpha 0xFF, red 0x30, green 0x83, blue 0xFE.
  EXPECT_EQ(ParseColorDeclaration(L"#FF3083FE"), Color{0xFF3083FE});
  EXPECT_EQ(ParseColorDeclaration(L"#fff1f1f1"), Color{0xFFF1F1F1});
  // Without '#', the first digit is lost: alpha 15, an almost clear white.
  EXPECT_EQ(ParseColorDeclaration(L"ffffffff"), Color{0x0FFFFFFF});
  // No colour is a different result from the fully transparent colour 0.
  EXPECT_FALSE(ParseColorDeclaration(L"").has_value());
}

TEST(ValueSyntax, OnlyTheFivePredefinedEntitiesAreDecoded) {
  EXPECT_EQ(DecodeXmlEntities(L"&lt;\x8FD4\x56DE"), L"<\x8FD4\x56DE");
  EXPECT_EQ(DecodeXmlEntities(L"&amp;&gt;&quot;&apos;"), L"&>\"'");
  // A bare ampersand, an unknown name and a numeric reference pass through untouched.
  EXPECT_EQ(DecodeXmlEntities(L"a&b &nbsp; &#60;"), L"a&b &nbsp; &#60;");
  EXPECT_EQ(DecodeXmlEntities(L"&amp;lt;"), L"&lt;");  // decoded once only
}

TEST(ValueSyntax, AttributeListsOfClasses) {
  auto items = ParseAttributeList(L"width=\"14\" thumbnormalimage=\"file='a.png' corner='0,8,0,8'\" ");
  // Fatal on purpose: the checks below index both items.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0], std::make_pair(std::wstring(L"width"), std::wstring(L"14")));
  // Double quotes delimit the value, so the nested description keeps its apostrophes, blank and
  // commas and could be parsed in a second step.
  EXPECT_EQ(items[1].second, L"file='a.png' corner='0,8,0,8'");
  EXPECT_EQ(ParseAttributeList(L"a=\"1\" b=\"unclosed").size(), 1u);
}

TEST(ImageDescriptionSyntax, ParsesItemsAndKeepsWhatCameBeforeAFault) {
  // Text in which no item can be read becomes the file name as a whole; the empty and unquoted
  // cases below end in the same fallback.
  ImageDescription bare = ParseImageDescription(L"logo.png");
  EXPECT_EQ(bare.file, L"logo.png");
  EXPECT_FALSE(bare.source.has_value());

  ImageDescription full = ParseImageDescription(
      L"file='bt2.png' source='0,0,219,64' dest='57,1,70,14' corner='5,5,5,5' fade='128' "
      L"xtiled='true' hole='x' playcount='2'");
  EXPECT_EQ(full.file, L"bt2.png");
  EXPECT_EQ(*full.source, (Rect{0, 0, 219, 64}));
  EXPECT_EQ(*full.dest, (Rect{57, 1, 70, 14}));
  EXPECT_EQ(full.corner, (Rect{5, 5, 5, 5}));
  EXPECT_EQ(full.fade, 128);
  EXPECT_TRUE(full.xtiled);
  EXPECT_FALSE(full.ytiled);
  EXPECT_EQ(full.playCount, 2);

  // Blanks around '=' and before keys are allowed; "res" names the file too.
  ImageDescription spaced = ParseImageDescription(L"  res = 'a.png' source ='1,2,3,4'");
  EXPECT_EQ(spaced.file, L"a.png");
  EXPECT_EQ(*spaced.source, (Rect{1, 2, 3, 4}));

  // An unclosed value is dropped, earlier items stay.
  ImageDescription unclosed = ParseImageDescription(L"file='a.png' source='0,0,10");
  EXPECT_EQ(unclosed.file, L"a.png");
  EXPECT_FALSE(unclosed.source.has_value());

  // An empty value is ignored: the whole text stays the file name.
  EXPECT_EQ(ParseImageDescription(L"file=''").file, L"file=''");
  ImageDescription emptySource = ParseImageDescription(L"file='a.png' source=''");
  EXPECT_FALSE(emptySource.source.has_value());

  // Without a space after the closing apostrophe the list ends.
  ImageDescription glued = ParseImageDescription(L"file='a.png'source='1,1,2,2'");
  EXPECT_EQ(glued.file, L"a.png");
  EXPECT_FALSE(glued.source.has_value());

  // A value that does not open with an apostrophe ends the list.
  ImageDescription unquoted = ParseImageDescription(L"file=a.png source='1,1,2,2'");
  // The fault comes before any item is complete, so the fallback takes the entire text. In the
  // glued case above, the file item was already complete and is kept.
  EXPECT_EQ(unquoted.file, L"file=a.png source='1,1,2,2'");
  EXPECT_FALSE(unquoted.source.has_value());
}

// Repeated and leading separators collapse, and ".." removes the segment before it. With nothing
// left to remove it is dropped, so "../../a.png" stays inside the package as "a.png".
TEST(SkinPaths, NormaliseSeparatorsDotsAndParents) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"themes\\default\\global.xml", "themes/default/global.xml"},
      {"themes\\default\\tazel\\../public/vscrollbar/thumb_normal.png",
       "themes/default/public/vscrollbar/thumb_normal.png"},
      {"\\\\themes//default\\\\./x.png", "themes/default/x.png"},
      {"lang\\zh_CN\\\\gdstrings.ini", "lang/zh_CN/gdstrings.ini"},
      {"../../a.png", "a.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalizePackagePath(c.in), c.out) << c.in;
  // Unlike the normalised paths above, these keep backslashes. A path that already ends in either
  // kind of separator gets no second one.
  EXPECT_EQ(WithTrailingSeparator(L"themes\\default"), L"themes\\default\\");
  EXPECT_EQ(WithTrailingSeparator(L"themes/default/"), L"themes/default/");
  EXPECT_EQ(SkinFolderPath(L"themes\\default\\", L"tazel"), L"themes\\default\\tazel\\");
  EXPECT_EQ(ResolveImagePath(L"themes\\default\\tazel\\", L"bg.png"), L"themes\\default\\tazel\\bg.png");
  // A path with a drive replaces the skin folder instead of being appended to it.
  EXPECT_EQ(ResolveImagePath(L"themes\\default\\tazel\\", L"C:\\x.png"), L"C:\\x.png");
}

TEST(TextAlignment, KeywordsApplyInTheirFixedOrder) {
  const unsigned label = kTextLeft | kTextTop;
  const unsigned button = kTextCenter | kTextVCenter;
  // A keyword can also change the axis it does not name: "left" and "right" move a vertically
  // centred text to the top, and "vcenter" centres it horizontally too.
  EXPECT_EQ(ApplyAlignKeywords(button, L"left"), kTextLeft | kTextTop);
  EXPECT_EQ(ApplyAlignKeywords(label, L"vcenter"), kTextCenter | kTextVCenter);
  EXPECT_EQ(ApplyAlignKeywords(label, L"center"), kTextCenter | kTextTop);
  EXPECT_EQ(ApplyAlignKeywords(button, L"right"), kTextRight | kTextTop);
  // "bottom" comes last, whatever the order in the text.
  EXPECT_EQ(ApplyAlignKeywords(label, L"bottom left"), kTextLeft | kTextBottom);
  EXPECT_EQ(ApplyAlignKeywords(label, L"center vcenter"), kTextCenter | kTextVCenter);
}

}  // namespace
}  // namespace tk

namespace tk {
namespace {

// Lets a wrapping width be read as a character count: 70 fits seven characters, with blanks and
// ideographs counting like letters.
class UnitMeasurer : public TextMeasurer {
 public:
  // Every character is 10 px wide.
  Size MeasureLine(const std::wstring& text, const FontSpec&) override {
    return {10 * static_cast<int>(text.size()), 12};
  }
};

TEST(TextWrapping, BreaksAtSpacesAndBetweenIdeographs) {
  UnitMeasurer measurer;
  TextMetrics metrics(&measurer);
  FontSpec font;
  // An exact fit still fits: "aaa bbb" takes all 70, and the blank at the break belongs to neither
  // line. A Latin word moves as a whole, so at 60 "Word" is not split although two of its letters
  // would fit. Width 0 turns wrapping off and leaves the line breaks, where "\r\n" counts once and
  // "\n\n" gives an empty line.
  struct Case {
    const wchar_t* text;
    int width;
    std::vector<std::wstring> lines;
  } cases[] = {
      {L"aaa bbb ccc", 70, {L"aaa bbb", L"ccc"}},
      {L"aaaaaaaaaa", 40, {L"aaaa", L"aaaa", L"aa"}},  // a word longer than the line
      {L"\x4E00\x4E00\x4E00 Word\x4E00", 60, {L"\x4E00\x4E00\x4E00", L"Word\x4E00"}},
      {L"\x4E00\x4E00 Ab Cdefg", 80, {L"\x4E00\x4E00 Ab", L"Cdefg"}},
      {L"\x4E00\x4E00\x4E00\x4E00\x4E00", 30, {L"\x4E00\x4E00\x4E00", L"\x4E00\x4E00"}},
      {L"one\r\ntwo\n\nthree", 0, {L"one", L"two", L"", L"three"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WrapText(c.text, font, c.width, metrics), c.lines) << c.text << " @" << c.width;
}

}  // namespace
}  // namespace tk
