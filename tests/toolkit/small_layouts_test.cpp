// Layouts written by the tests themselves: value rules in context, errors,
// and a layout the toolkit has never seen.
#include <gtest/gtest.h>

#include <deque>

#include "sys/resources.h"
#include "toolkit/core/label.h"
#include "toolkit/core/progress.h"
#include "toolkit_test_support.h"

namespace tktest {
namespace {

using tk::Rect;

// Shared global.xml for the tests in this file. Its entries are chosen to trip the parsing rules:
// a second default font that must not win, a colour written without the leading "#", an empty
// colour, and a class attribute whose name starts with an underscore. Changing an entry changes
// what GlobalDeclarationRules expects, and "black" and "f12" also feed the drawing and text
// measurements of the other tests.
const char kGlobal[] =
    "<Global>"
    "<Font id=\"f12\" name=\"system\" size=\"12\" default=\"true\"/>"
    "<Font id=\"f20\" name=\"Sans\" size=\"20\" bold=\"true\"/>"
    "<Font id=\"noface\" size=\"30\" default=\"true\"/>"  // no face ("name"): ignored
    "<TextColor name=\"black\" value=\"#ff000000\"/>"
    "<TextColor name=\"pale\" value=\"ffffffff\"/>"
    "<TextColor name=\"empty\" value=\"\"/>"
    "<Class name=\"wide\" width=\"77\" _value=\"42\"/>"
    "</Global>";

// Each test gets its own toolkit over an in-memory skin. Build adds a layout file and opens a
// window on it, Paint lays the window out and returns its drawing, and the destructor closes
// whatever is still open. Windows and flags are parallel lists: deleted[i] tells whether
// windows[i] may still be used.
class SmallLayouts : public ::testing::Test {
 protected:
  SmallLayouts() {
    auto source = std::make_unique<MemorySkinSource>();
    // Keep a raw pointer before ownership moves to the toolkit, so that tests can go on adding
    // files after startup.
    files = source.get();
    // This has to be stored before TestToolkit is built, because its constructor already runs
    // Startup.
    files->files["themes/default/global.xml"] = kGlobal;
    env = std::make_unique<TestToolkit>(std::move(source));
  }
  ~SmallLayouts() override {
    for (size_t i = 0; i < windows.size(); ++i)
      if (!deleted[i]) windows[i]->OnCloseRequest();
    // The loop moves only when told to, so the final messages that delete the windows need this
    // step. It must happen here: the flags are declared after env and so are destroyed before it,
    // while the windows still hold their addresses.
    env->loop.AdvanceBy(1000);
  }
  // Builds a window from `layout` (the Window element's content).
  TestWindow* Build(const std::string& windowAttrs, const std::string& body) {
    // Numbering by window count gives each layout its own file: t0.xml, then t1.xml. The names are
    // plain ASCII, so widening them character by character below is enough.
    const std::string name = "t" + std::to_string(windows.size()) + ".xml";
    files->files["themes/default/skin/" + name] =
        "<?xml version=\"1.0\"?><Window " + windowAttrs + ">" + body + "</Window>";
    deleted.push_back(false);
    auto* w = new TestWindow(L"skin", std::wstring(name.begin(), name.end()), &deleted.back());
    windows.push_back(w);
    EXPECT_TRUE(w->Create(*env->toolkit, nullptr, {}));
    return w;
  }
  static tk::DrawList Paint(tk::Window* w) {
    tk::DrawList ops;
    w->Paint(ops);
    return ops;
  }

  MemorySkinSource* files;
  std::unique_ptr<TestToolkit> env;
  std::vector<TestWindow*> windows;
  // A deque keeps its elements in place when it grows at the end, so the address given to each
  // window stays valid. A vector<bool> has no addressable elements.
  std::deque<bool> deleted;
};

TEST_F(SmallLayouts, GlobalDeclarationRules) {
  ASSERT_TRUE(env->started);
  auto& res = env->toolkit->Resources();
  // A Font without a face ("name") is ignored, even when marked default.
  EXPECT_EQ(res.DefaultFont().size, 12);
  EXPECT_EQ(res.Font(L"f20").face, L"Sans");
  EXPECT_EQ(res.Font(L"unknown").size, 12) << "unknown ids fall back to the default font";
  // The first character is dropped whether or not it is "#": "ffffffff" leaves seven digits, which
  // read as 0x0FFFFFFF.
  EXPECT_EQ(res.ColorByName(L"pale"), 0x0FFFFFFFu);
  EXPECT_EQ(res.ColorByName(L"empty"), 0u);
  // The attributes come back as one string, each followed by a space, and "_value" has lost its
  // underscore.
  EXPECT_EQ(*res.ClassAttributes(L"wide"), L"width=\"77\" value=\"42\" ");
}

TEST_F(SmallLayouts, ValuesApplyInOrderAndUndeclaredColoursDrawNothing) {
  TestWindow* w = Build("size=\"200,100\"",
                        "<VBox name=\"root\" bkcolor=\"#ff000000\">"
                        "<Label name=\"twice\" height=\"10\" height=\"30\" bkcolor=\"black\"/>"
                        "<Label name=\"pad\" height=\"20\" text=\"ab\" textpadding=\"15\" "
                        "normaltextcolor=\"black\"/>"
                        "<Label name=\"amp\" height=\"20\" text=\"a&amp;b &lt;c&gt; &copy;\"/>"
                        "<Progress name=\"p\" min=\"0\" max=\"0\" value=\"5\" progressimage=\"x.png\"/>"
                        "</VBox>");
  tk::DrawList ops = Paint(w);
  EXPECT_EQ(w->FindControl(L"twice")->GetPos().Height(), 30) << "the second value stays";
  // The root's bkcolor names no declared colour: no fill for the root.
  int fills = 0;
  // The only plain fill expected is that of "twice", whose colour is a declared name. The root's
  // "#ff000000" is looked up as a name too, and none matches.
  for (const auto& op : ops) {
    if (auto* f = std::get_if<tk::FillRectOp>(&op)) {
      EXPECT_EQ(f->rect, w->FindControl(L"twice")->GetPos());
      ++fills;
    }
    if (std::get_if<tk::FillRoundRectOp>(&op)) ADD_FAILURE() << "root filled";
  }
  EXPECT_EQ(fills, 1);
  // "15" is a left padding only.
  tk::TextOp pad = FindText(ops, L"ab");
  // FindText returns an operation without lines when nothing matches, so this check must come
  // before lines[0] is read.
  ASSERT_EQ(pad.lines.size(), 1u);
  const Rect padPos = w->FindControl(L"pad")->GetPos();
  EXPECT_EQ(pad.lines[0].origin, (tk::Point{padPos.left + 15, padPos.top}));
  // The entities for ampersand, less-than and greater-than are decoded; an entity the parser does
  // not know, such as &copy;, stays as written.
  EXPECT_EQ(w->FindControl(L"amp")->GetText(), L"a&b <c> &copy;");
  // min = max behaves as max = min + 1; a value above max is full.
  auto* p = dynamic_cast<tk::Progress*>(w->FindControl(L"p"));
  EXPECT_EQ(p->MaxValue(), 1);
  // The range 0 to 0 becomes 0 to 1, so the value 5 is cut to 1 and the filled part covers the
  // whole bar.
  EXPECT_EQ(p->Value(), 1);
  EXPECT_EQ(p->FilledRect(), p->GetPos());
  EXPECT_EQ(p->GetPos().Height(), 12) << "a progress bar is 12 high by default";
}

TEST_F(SmallLayouts, TextAlignmentAndEllipsis) {
  TestWindow* w = Build("size=\"300,200\"",
                        "<VBox>"
                        "<Button name=\"b1\" height=\"40\" text=\"ab\" normaltextcolor=\"black\"/>"
                        "<Button name=\"b2\" height=\"40\" text=\"cd\" align=\"left\" normaltextcolor=\"black\"/>"
                        "<Label name=\"l1\" height=\"40\" text=\"ef\" align=\"vcenter\" normaltextcolor=\"black\"/>"
                        "<Label name=\"l2\" width=\"30\" height=\"20\" text=\"abcdefghij\" normaltextcolor=\"black\"/>"
                        "<Label name=\"l3\" height=\"50\" text=\"aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm\" "
                        "singleline=\"false\" normaltextcolor=\"black\"/>"
                        "</VBox>");
  tk::DrawList ops = Paint(w);
  // Fake metrics: 12 px font, ASCII 6 px wide, lines 16 high.
  const Rect b1 = w->FindControl(L"b1")->GetPos();
  // A button centres its text both ways by default: "ab" is 12 wide, so it starts (300 - 12) / 2 =
  // 144 from the left and (40 - 16) / 2 = 12 from the top.
  EXPECT_EQ(FindText(ops, L"ab").lines[0].origin, (tk::Point{b1.left + (300 - 12) / 2, b1.top + 12}));
  const Rect b2 = w->FindControl(L"b2")->GetPos();
  // Giving align replaces the default as a whole: "left" alone also loses the vertical centring,
  // so the text sits at the top.
  EXPECT_EQ(FindText(ops, L"cd").lines[0].origin, (tk::Point{b2.left, b2.top}));
  const Rect l1 = w->FindControl(L"l1")->GetPos();
  // For a label, "vcenter" alone centres horizontally as well, hence 144 again.
  EXPECT_EQ(FindText(ops, L"ef").lines[0].origin, (tk::Point{l1.left + 144, l1.top + 12}));
  // Too long for one line: cut with an ellipsis that fits.
  tk::TextOp cut = FindText(ops, L"abcdefghij");
  ASSERT_EQ(cut.lines.size(), 1u);
  // The ellipsis is not ASCII and measures 12. Three letters and the ellipsis take 18 + 12 = 30,
  // exactly the label's width; a fourth letter would need 36.
  EXPECT_EQ(cut.lines[0].text, L"abc\x2026");
  // Wrapping at spaces when single-line is off.
  tk::TextOp wrapped = FindText(ops, L"aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm");
  ASSERT_GE(wrapped.lines.size(), 2u);
  // Ten words with nine spaces are 49 characters, or 294 px of the 300. An eleventh word would
  // need 324, so it moves to the next line, and the space at the break is dropped.
  EXPECT_EQ(wrapped.lines[0].text, L"aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj");
  EXPECT_EQ(wrapped.lines[1].text, L"kkkk llll mmmm");
}

TEST_F(SmallLayouts, UnseenLayoutBuildsAndDraws) {
  // Nested boxes, auto and stretch sizes, alignment, invisible children,
  // a class, unknown elements and attributes, rounded borders.
  TestWindow* w = Build(
      "size=\"320,240\" caption=\"0,0,0,30\" unknownattr=\"1\"",
      "<HBox name=\"root\" padding=\"10,10,10,10\" bkcolor=\"black\">"
      "  <VBox name=\"left\" width=\"100\">"
      "    <Label name=\"hidden\" height=\"50\" visible=\"false\"/>"
      "    <Label name=\"auto\" width=\"auto\" height=\"auto\" text=\"xyz\" textpadding=\"2,3,4,5\"/>"
      "    <Control name=\"plain\" height=\"20\" halign=\"right\" width=\"40\"/>"
      "    <Fancy name=\"unknown\"><Label name=\"inside_unknown\"/></Fancy>"
      "  </VBox>"
      "  <VBox name=\"right\" margin=\"5,0,0,0\" bordersize=\"2\" bordercolor=\"black\" borderround=\"4,4\">"
      "    <Label name=\"classed\" class=\"wide\" height=\"stretch\"/>"
      "    <Button name=\"btn\" height=\"30\" valign=\"bottom\" text=\"ok\" bkcolor=\"black\"/>"
      "  </VBox>"
      "</HBox>");
  tk::DrawList ops = Paint(w);
  // The window is 28 larger than the layout's size each way, 14 on each side for the shadow. The
  // root therefore starts at 14, and its padding of 10 puts the children at 24.
  EXPECT_EQ(w->WindowSize(), (tk::Size{348, 268}));
  EXPECT_EQ(w->FindControl(L"left")->GetPos(), (Rect{24, 24, 124, 244}));
  // "xyz" is 18 by 16; the padding adds 2 + 4 across and 3 + 5 down. The top is still 24 because
  // the invisible label above takes no room.
  EXPECT_EQ(w->FindControl(L"auto")->GetPos(), (Rect{24, 24, 24 + 18 + 6, 24 + 16 + 8}));
  // Right-aligned in a column ending at 124, a width of 40 starts at 84.
  EXPECT_EQ(w->FindControl(L"plain")->GetPos(), (Rect{84, 48, 124, 68}));
  EXPECT_EQ(w->FindControl(L"unknown"), nullptr);
  EXPECT_EQ(w->FindControl(L"inside_unknown"), nullptr);
  EXPECT_EQ(w->FindControl(L"right")->GetPos(), (Rect{129, 24, 324, 244}));
  // The width 77 comes from the class "wide". The height is what the button leaves: 220 - 30 =
  // 190, so the bottom is 214.
  EXPECT_EQ(w->FindControl(L"classed")->GetPos(), (Rect{129, 24, 206, 214}));
  EXPECT_EQ(w->FindControl(L"btn")->GetPos(), (Rect{129, 214, 324, 244}));
  // The drag area is the top 30 rows of the root.
  EXPECT_EQ(w->HitTest({50, 30}), tk::HitArea::kCaption);
  // The root starts at row 14, so the 30 caption rows are 14 to 43 and row 44 is the first
  // outside.
  EXPECT_EQ(w->HitTest({50, 44}), tk::HitArea::kClient);

  int borders = 0, texts = 0, rounded = 0;
  for (const auto& op : ops) {
    if (auto* b = std::get_if<tk::BorderOp>(&op)) {
      ++borders;
      EXPECT_EQ(b->widths, (Rect{2, 2, 2, 2}));
      EXPECT_EQ(b->round, (tk::Size{4, 4}));
    }
    if (std::get_if<tk::TextOp>(&op)) ++texts;
    if (auto* r = std::get_if<tk::FillRoundRectOp>(&op)) {
      ++rounded;
      EXPECT_EQ(r->round, (tk::Size{3, 3})) << "the root's corners are rounded";
    }
  }
  EXPECT_EQ(borders, 1);
  EXPECT_EQ(texts, 0) << "texts without a colour are not drawn";
  EXPECT_EQ(rounded, 1);
}

TEST_F(SmallLayouts, MissingOrBrokenLayoutIsReportedAndCreationFails) {
  files->files["themes/default/skin/broken.xml"] = "<Window size=\"10,10\"><VBox></Window>";
  for (const wchar_t* file : {L"missing.xml", L"broken.xml"}) {
    bool deletedFlag = false;
    // The test keeps ownership here, since a window whose creation failed gets no final message to
    // delete it.
    auto w = std::make_unique<TestWindow>(L"skin", file, &deletedFlag);
    EXPECT_FALSE(w->Create(*env->toolkit, nullptr, {}));
    EXPECT_EQ(w->Host(), nullptr);
    EXPECT_EQ(w->initCalls, 0);
  }
  // The reports add up over both files, so exactly two also means that startup reported nothing.
  ASSERT_EQ(env->errors.reports.size(), 2u);
  EXPECT_EQ(env->errors.reports[0].first, L"Duilib");
  EXPECT_EQ(env->errors.reports[0].second,
            L"Failed to load xml file themes\\default\\skin\\missing.xml");
  EXPECT_EQ(env->errors.reports[1].second,
            L"Failed to load xml file themes\\default\\skin\\broken.xml");
}

TEST_F(SmallLayouts, ByteOrderMarkIsAccepted) {
  files->files["themes/default/skin/bom.xml"] =
      "\xEF\xBB\xBF<Window size=\"50,50\"><VBox name=\"r\"/></Window>";
  bool deletedFlag = false;
  auto* w = new TestWindow(L"skin", L"bom.xml", &deletedFlag);
  ASSERT_TRUE(w->Create(*env->toolkit, nullptr, {}));
  EXPECT_EQ(w->WindowSize(), (tk::Size{78, 78}));
  w->OnCloseRequest();
  env->loop.AdvanceBy(10);
  EXPECT_TRUE(deletedFlag);
}

TEST_F(SmallLayouts, DefaultButtonHandlersAndCloseWithoutFade) {
  TestToolkit noFade(std::make_unique<MemorySkinSource>(*files), false);
  bool deletedFlag = false;
  files->files["themes/default/skin/buttons.xml"] =
      "<Window size=\"100,40\"><HBox>"
      "<Button name=\"minbtn\" width=\"20\"/><Button name=\"maxbtn\" width=\"20\"/>"
      "<Button name=\"restorebtn\" width=\"20\"/><Button name=\"closebtn\" width=\"20\"/>"
      "</HBox></Window>";
  // The source is copied, so buttons.xml must be in files before this line; later additions would
  // not reach env2.
  TestToolkit env2(std::make_unique<MemorySkinSource>(*files), false);
  auto* w = new TestWindow(L"skin", L"buttons.xml", &deletedFlag);
  ASSERT_TRUE(w->Create(*env2.toolkit, nullptr, {}));
  tk::DrawList ops;
  // Painting also runs the layout; the buttons need their positions before mouse input can hit
  // them.
  w->Paint(ops);
  // The buttons are 20 wide from x = 14, so their centres are 24, 44, 64 and 84.
  for (int x : {24, 44, 64}) {
    w->OnMouseMove({x, 30});
    w->OnMouseDown({x, 30});
    w->OnMouseUp({x, 30});
  }
  EXPECT_EQ(HostOf(*w)->commands,
            (std::vector<tk::SystemCommand>{tk::SystemCommand::kMinimize,
                                            tk::SystemCommand::kMaximize,
                                            tk::SystemCommand::kRestore}));
  // Press on the button, release elsewhere: no click.
  w->OnMouseDown({84, 30});
  w->OnMouseUp({50, 5});
  // Runs everything already due, so a close posted by mistake would show up in the next check.
  env2.loop.AdvanceBy(0);
  EXPECT_FALSE(HostOf(*w)->destroyed);
  w->OnMouseMove({84, 30});
  w->OnMouseDown({84, 30});
  w->OnMouseUp({84, 30});
  EXPECT_FALSE(deletedFlag);
  env2.loop.AdvanceBy(0);  // without fading, the close message comes at once
  EXPECT_TRUE(deletedFlag);
}

TEST_F(SmallLayouts, PackagedSkinFromTheProgramResources) {
  std::string_view zip = LoadProgramResource(ProgramResource::kSkinPackage);
  if (zip.empty()) GTEST_SKIP() << "no packed skin in this build";
  // There is no file source here, so the Startup that counts is the one below, after the package
  // has been opened.
  TestToolkit packaged(nullptr);
  ASSERT_TRUE(packaged.toolkit->OpenPackageFromMemory(zip.data(), zip.size(), ""));
  ASSERT_TRUE(packaged.toolkit->Startup(L"", L"themes\\default", L"lang\\zh_CN"));
  bool deletedFlag = false;
  auto* w = new TestWindow(L"tazel", L"controls.xml", &deletedFlag);
  ASSERT_TRUE(w->Create(*packaged.toolkit, nullptr, {}));
  EXPECT_EQ(w->WindowSize(), (tk::Size{628, 428}));
  // Images resolve from the skin folder and from "../public".
  EXPECT_NE(packaged.toolkit->LoadImage(L"themes\\default\\tazel\\bg.png"), nullptr);
  EXPECT_NE(packaged.toolkit->LoadImage(L"themes\\default\\tazel\\..\\public\\bk\\bk_shadow.png"),
            nullptr);
  w->OnCloseRequest();
  packaged.loop.AdvanceBy(10);
  EXPECT_TRUE(deletedFlag);
}

}  // namespace
}  // namespace tktest
