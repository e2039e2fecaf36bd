// The program's two windows built from the skin in the source tree, with a
// fake text measurer (ASCII = size/2, other characters = size pixels wide).
#include <gtest/gtest.h>

#include <deque>

#include "toolkit/core/global_resources.h"
#include "toolkit/core/label.h"
#include "toolkit/core/progress.h"
#include "toolkit/core/rich_edit.h"
#include "toolkit_test_support.h"

namespace tktest {
namespace {

using tk::Rect;

class SkinWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    if (ResourcesFolder().empty()) GTEST_SKIP() << "INSTALLER_SOURCE_DIR is not set";
    env = std::make_unique<TestToolkit>(std::make_unique<FolderSkinSource>(ResourcesFolder()));
    ASSERT_TRUE(env->started);
  }
  // Windows still open are destroyed through the close path, which lets the
  // toolkit delete them after their last message.
  void TearDown() override {
    for (size_t i = 0; i < windows.size(); ++i) {
      if (!deleted[i]) {
        windows[i]->keepOnClose = false;
        windows[i]->OnCloseRequest();
      }
    }
    if (env) env->loop.AdvanceBy(1000);
  }
  TestWindow* Open(const wchar_t* file, tk::Window* owner = nullptr) {
    deleted.push_back(false);
    auto* w = new TestWindow(L"tazel", file, &deleted.back());
    windows.push_back(w);
    EXPECT_TRUE(w->Create(*env->toolkit, owner, {L"test", 0, 0, true, {}}));
    Layout(w);
    return w;
  }
  static tk::DrawList Layout(tk::Window* w) {
    tk::DrawList ops;
    w->Paint(ops);
    return ops;
  }
  static Rect PosOf(tk::Window* w, const wchar_t* name) {
    Layout(w);
    tk::Control* c = w->FindControl(name);
    EXPECT_NE(c, nullptr) << "missing control";
    return c ? c->GetPos() : Rect{};
  }
  static tk::Point Centre(const Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
  static void Click(tk::Window* w, tk::Point p) {
    w->OnMouseMove(p);
    w->OnMouseDown(p);
    w->OnMouseUp(p);
  }

  std::unique_ptr<TestToolkit> env;
  std::vector<TestWindow*> windows;
  std::deque<bool> deleted;  // stable addresses for the windows' flags
};

TEST_F(SkinWindows, GlobalFileDeclaresFontsColoursAndClasses) {
  tk::GlobalResources& res = env->toolkit->Resources();
  EXPECT_EQ(res.DefaultFont().size, 12);
  EXPECT_EQ(res.DefaultFont().face, L"TestFace") << "the face \"system\" comes from the platform";
  EXPECT_EQ(res.Font(L"system_bold_25").size, 25);
  EXPECT_TRUE(res.Font(L"system_bold_25").bold);
  EXPECT_TRUE(res.Font(L"system_underline_22").underline);
  EXPECT_EQ(res.Font(L"arial_16").face, L"arial");
  EXPECT_EQ(res.ColorByName(L"textBlack"), 0xFF3083FEu);
  EXPECT_EQ(res.ColorByName(L"bk_main_wnd_Color"), 0xFFF1F1F1u);
  EXPECT_EQ(res.ColorByName(L"no_such_colour"), 0u);
  auto vscroll = res.ClassAttributes(L"vscrollbar");
  ASSERT_TRUE(vscroll.has_value());
  EXPECT_NE(vscroll->find(L"width=\"14\""), std::wstring::npos);
}

TEST_F(SkinWindows, InstallerWindowLayout) {
  TestWindow* w = Open(L"controls.xml");
  EXPECT_EQ(w->initCalls, 1);
  EXPECT_EQ(w->WindowSize(), (tk::Size{628, 428}));
  EXPECT_EQ(HostOf(*w)->bounds.Width(), 628);
  EXPECT_EQ(w->Root()->GetPos(), (Rect{14, 14, 614, 414}));

  tk::Control* tab = w->FindControl(L"maintab");
  ASSERT_EQ(tab->ChildCount(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(tab->ChildAt(i)->IsVisible(), i == 0) << i;

  // Page 1: title row 35 high, two stretching rows of 166, agreement row.
  EXPECT_EQ(PosOf(w, L"setup_name_pg1"), (Rect{53, 24, 594, 49}));
  // Page 1's install button (FindControl would give the licence page's).
  tk::Control* install = tab->ChildAt(0)->ChildAt(2)->ChildAt(1);
  EXPECT_EQ(install->Name(), L"installPage");
  EXPECT_EQ(install->GetPos(), (Rect{204, 297, 423, 361}));
  // Auto widths: text plus text padding (7 characters of 12 px + 18).
  EXPECT_EQ(PosOf(w, L"opt_user"), (Rect{34, 386, 136, 402}));
  EXPECT_EQ(PosOf(w, L"btn_user"), (Rect{136, 386, 256, 407}));
  EXPECT_EQ(PosOf(w, L"opt_custom"), (Rect{524, 389, 594, 404}));

  // Of several controls with one name, the last one is found: the closing
  // button and install button of the licence page.
  tk::Control* lastClose = w->FindControl(L"closebtn");
  EXPECT_EQ(lastClose->Parent()->Parent()->Parent(), tab->ChildAt(4));

  // The placeholder stays until the program writes the figures.
  EXPECT_EQ(w->FindControl(L"savepath_msg")->GetText(),
            L"\x6240\x9700\x7A7A\x95F4\xFF1A" L"136.12MB \x53EF\x7528\x7A7A\x95F4\xFF1A" L"100.00G");
  // The entity in "&lt;返回" is decoded.
  EXPECT_EQ(w->FindControl(L"opt_back")->GetText(), L"<\x8FD4\x56DE");

  auto* progress = dynamic_cast<tk::Progress*>(w->FindControl(L"progress"));
  ASSERT_NE(progress, nullptr);
  EXPECT_EQ(progress->Value(), 1);
  EXPECT_FALSE(progress->TakesMouse());
}

TEST_F(SkinWindows, PagesSwitchByVisibilityAndLayOutAgain) {
  TestWindow* w = Open(L"controls.xml");
  tk::Control* tab = w->FindControl(L"maintab");
  for (int i = 0; i < 5; ++i) tab->ChildAt(i)->SetVisible(i == 1);
  EXPECT_EQ(PosOf(w, L"savepath"), (Rect{64, 159, 464, 197}));
  EXPECT_EQ(PosOf(w, L"btn_selpath"), (Rect{474, 159, 564, 197}));
  for (int i = 0; i < 5; ++i) tab->ChildAt(i)->SetVisible(i == 2);
  EXPECT_EQ(PosOf(w, L"progress"), (Rect{69, 294, 559, 304}));
  EXPECT_EQ(PosOf(w, L"progress_msg"), (Rect{69, 314, 559, 334}));
  for (int i = 0; i < 5; ++i) tab->ChildAt(i)->SetVisible(i == 4);
  EXPECT_EQ(PosOf(w, L"edt_shouquan"), (Rect{59, 59, 569, 273}));
}

TEST_F(SkinWindows, PopupLayout) {
  TestWindow* w = Open(L"popwnd.xml");
  EXPECT_EQ(w->WindowSize(), (tk::Size{388, 208}));
  // The icon label takes its auto size from its 36x36 image.
  EXPECT_EQ(PosOf(w, L"msg_text"), (Rect{54, 74, 90, 110}));
  EXPECT_EQ(PosOf(w, L"title"), (Rect{90, 74, 100, 114}));
  EXPECT_EQ(PosOf(w, L"btn_ok"), (Rect{149, 149, 229, 179}));
  EXPECT_EQ(PosOf(w, L"btn_cancel"), (Rect{244, 149, 324, 179}));
  EXPECT_EQ(PosOf(w, L"closebtn"), (Rect{354, 24, 364, 34}));
  // The message label grows with its text (10 characters of 14 px).
  w->FindControl(L"title")->SetText(L"\x60A8\x786E\x5B9A\x8981\x9000\x51FA\x5B89\x88C5\x5417\xFF1F");
  EXPECT_EQ(PosOf(w, L"title"), (Rect{90, 74, 240, 114}));
}

TEST_F(SkinWindows, DragAreaExcludesButtonsCheckBoxesAndTextBoxes) {
  TestWindow* w = Open(L"controls.xml");
  struct Case {
    tk::Point p;
    tk::HitArea expected;
  } cases[] = {
      {{40, 30}, tk::HitArea::kCaption},                     // logo
      {{300, 150}, tk::HitArea::kCaption},                   // banner
      {{300, 400}, tk::HitArea::kCaption},                   // empty part of the agreement row
      {{598, 28}, tk::HitArea::kClient},                     // page 1's close button
      {{300, 320}, tk::HitArea::kClient},                    // install button
      {{40, 390}, tk::HitArea::kClient},                     // check box
      {{5, 5}, tk::HitArea::kClient},                        // shadow margin
      {{700, 5}, tk::HitArea::kNowhere},
  };
  for (const auto& c : cases)
    EXPECT_EQ(w->HitTest(c.p), c.expected) << c.p.x << "," << c.p.y;

  w->OnMouseDown({40, 30});
  w->OnMouseUp({40, 30});
  EXPECT_EQ(HostOf(*w)->moveDrags, 1);
  Click(w, {300, 320});
  EXPECT_EQ(HostOf(*w)->moveDrags, 1);

  // The popup drags by the upper 120 rows of its root only.
  TestWindow* popup = Open(L"popwnd.xml");
  EXPECT_EQ(popup->HitTest({40, 30}), tk::HitArea::kCaption);
  EXPECT_EQ(popup->HitTest({40, 133}), tk::HitArea::kCaption);
  EXPECT_EQ(popup->HitTest({40, 134}), tk::HitArea::kClient);
  EXPECT_EQ(popup->HitTest({358, 28}), tk::HitArea::kClient);
}

TEST_F(SkinWindows, CheckBoxShowsTheHalfOfItsImageForItsState) {
  TestWindow* w = Open(L"controls.xml");
  auto* box = dynamic_cast<tk::CheckBox*>(w->FindControl(L"opt_user"));
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->IsSelected());
  auto imageOfBox = [&]() {
    for (const tk::ImageOp& op : ImagesIn(Layout(w)))
      if (op.dest == Rect{34, 386, 50, 402}) return op.source;
    return Rect{};
  };
  EXPECT_EQ(imageOfBox(), (Rect{0, 16, 16, 32}));

  int selectionEvents = 0;
  w->Root()->AttachBubbledEvent(tk::EventType::kSelectChanged, [&](const tk::EventArgs& e) {
    ++selectionEvents;
    return true;
  });
  Click(w, {40, 390});
  EXPECT_FALSE(box->IsSelected());
  EXPECT_EQ(selectionEvents, 1);
  EXPECT_EQ(imageOfBox(), (Rect{0, 0, 16, 16}));
  // Setting the attribute raises the same event.
  box->SetAttribute(L"selected", L"true");
  EXPECT_EQ(selectionEvents, 2);
  EXPECT_EQ(imageOfBox(), (Rect{0, 16, 16, 32}));
}

TEST_F(SkinWindows, HoverShowsHotImageCursorAndToolTip) {
  TestWindow* w = Open(L"popwnd.xml");
  Rect close = PosOf(w, L"closebtn");
  w->OnMouseMove(Centre(close));
  EXPECT_EQ(HostOf(*w)->cursor, tk::CursorType::kHand);
  EXPECT_EQ(HostOf(*w)->toolTip, L"\x5173\x95ED");
  bool hotShown = false;
  for (const auto& op : ImagesIn(Layout(w)))
    if (op.dest == close && op.source == Rect{0, 10, 10, 20}) hotShown = true;
  EXPECT_TRUE(hotShown);
  w->OnMouseMove({200, 100});
  EXPECT_EQ(HostOf(*w)->toolTip, L"");
  EXPECT_EQ(HostOf(*w)->cursor, tk::CursorType::kArrow);
}

TEST_F(SkinWindows, InstallerHandlerThatStopsTheClickMeansOneAction) {
  TestWindow* w = Open(L"controls.xml");
  std::vector<std::wstring> clicks;
  w->Root()->AttachBubbledEvent(tk::EventType::kClick, [&](const tk::EventArgs& e) {
    clicks.push_back(e.senderName);
    return false;
  });
  Click(w, {599, 29});  // page 1's close button
  env->loop.AdvanceBy(1000);
  EXPECT_EQ(clicks, std::vector<std::wstring>{L"closebtn"});
  EXPECT_FALSE(HostOf(*w)->destroyed);
  EXPECT_TRUE(w->messages.empty()) << "no close message was sent";
}

TEST_F(SkinWindows, HandlerThatLetsTheClickGoOnIsFollowedByTheDefaultClose) {
  TestWindow* owner = Open(L"controls.xml");
  TestWindow* popup = Open(L"popwnd.xml", owner);
  popup->CenterWindow();
  // Centred on the owner: (628-388)/2 and (428-208)/2 from its corner.
  EXPECT_EQ(HostOf(*popup)->bounds, (Rect{120, 110, 508, 318}));
  popup->ShowModal();
  EXPECT_FALSE(HostOf(*owner)->enabled);

  std::vector<std::wstring> clicks;
  popup->Root()->AttachBubbledEvent(tk::EventType::kClick, [&](const tk::EventArgs& e) {
    clicks.push_back(e.senderName);
    return true;
  });
  const int ownerFocus = HostOf(*owner)->focusRequests;
  Click(popup, Centre(PosOf(popup, L"closebtn")));
  EXPECT_EQ(clicks, std::vector<std::wstring>{L"closebtn"});
  // The owner comes back at once; the window fades for 300 ms first.
  EXPECT_TRUE(HostOf(*owner)->enabled);
  EXPECT_EQ(HostOf(*owner)->focusRequests, ownerFocus + 1);
  EXPECT_TRUE(popup->IsClosing());
  env->loop.AdvanceBy(150);
  EXPECT_LT(popup->Frame()->Alpha(), 255);
  EXPECT_FALSE(HostOf(*popup)->destroyed);
  EXPECT_FALSE(deleted[1]);
  env->loop.AdvanceBy(200);
  EXPECT_TRUE(deleted[1]) << "destroyed by the close message, deleted after the last one";
  EXPECT_FALSE(deleted[0]);
}

TEST_F(SkinWindows, CloseMessageCarriesTheResultAndCanBeKept) {
  TestWindow* w = Open(L"popwnd.xml");
  w->keepOnClose = true;
  Click(w, Centre(PosOf(w, L"closebtn")));
  env->loop.AdvanceBy(400);
  ASSERT_EQ(w->messages.size(), 1u);
  EXPECT_EQ(w->messages[0].code, tk::kCloseMessage);
  EXPECT_EQ(w->messages[0].wparam, 1u) << "the default close uses result 1";
  EXPECT_FALSE(deleted[0]);
  EXPECT_EQ(w->Frame()->Alpha(), 255) << "a kept window is shown again";
  EXPECT_FALSE(w->IsClosing());
}

// At 200 % the window keeps its layout and asks for the 2x artwork: the
// same "source" part, twice as many image pixels, drawn into the same
// layout rectangle; nine-slice corners keep their layout width.
TEST_F(SkinWindows, HighDpiPicksTheDoubleSizeArtwork) {
  TestWindow* w = Open(L"controls.xml");
  const tk::DrawList before = Layout(w);
  // The welcome page's install button (the last of the name is hidden).
  tk::Control* button = w->TabStops().front();
  ASSERT_EQ(button->Name(), L"installPage");
  const Rect install = button->GetPos();
  w->SetScale(2.0);
  const tk::DrawList after = Layout(w);
  EXPECT_EQ(button->GetPos(), install);
  EXPECT_EQ(w->WindowSize(), (tk::Size{628, 428}));
  auto find = [](const tk::DrawList& ops, const Rect& dest) {
    for (const tk::ImageOp& op : ImagesIn(ops))
      if (op.dest == dest) return op;
    return tk::ImageOp{};
  };
  const tk::ImageOp one = find(before, install), two = find(after, install);
  ASSERT_TRUE(one.image && two.image);
  EXPECT_EQ(one.imageScale, 1);
  EXPECT_EQ(two.imageScale, 2);
  EXPECT_EQ(two.image->width, 2 * one.image->width);
  EXPECT_EQ(two.source, (Rect{0, 0, 438, 128}));
  EXPECT_EQ(one.source, (Rect{0, 0, 219, 64}));
  // The shadow frame: 30-pixel corners from a 136-pixel image.
  const tk::ImageOp shadow = find(after, Rect{0, 0, 628, 428});
  ASSERT_TRUE(shadow.image);
  EXPECT_EQ(shadow.image->width, 136);
  EXPECT_EQ(shadow.corner, (Rect{30, 30, 30, 30}));
  const auto pieces = tk::SplitImageOp(shadow);
  ASSERT_EQ(pieces.size(), 9u);
  EXPECT_EQ(pieces[0].source, (Rect{0, 0, 60, 60}));
  EXPECT_EQ(pieces[0].dest, (Rect{0, 0, 30, 30}));
  EXPECT_EQ(pieces[8].dest, (Rect{598, 398, 628, 428}));

  // An auto-sized picture keeps its layout size (the popup's 36x36 icon).
  TestWindow* popup = Open(L"popwnd.xml");
  popup->SetScale(2.0);
  EXPECT_EQ(PosOf(popup, L"msg_text").Width(), 36);
  EXPECT_EQ(PosOf(popup, L"msg_text").Height(), 36);
}

TEST_F(SkinWindows, LicenceBoxScrollsWithWheelKeysAndThumb) {
  TestWindow* w = Open(L"controls.xml");
  tk::Control* tab = w->FindControl(L"maintab");
  for (int i = 0; i < 5; ++i) tab->ChildAt(i)->SetVisible(i == 4);
  auto* edit = dynamic_cast<tk::RichEdit*>(w->FindControl(L"edt_shouquan"));
  ASSERT_NE(edit, nullptr);
  std::wstring text;
  for (int i = 0; i < 60; ++i) text += L"\x7B2C" + std::to_wstring(i) + L" line of the licence\n";
  edit->SetText(text);
  Layout(w);
  tk::ScrollBar* bar = edit->VerticalScrollBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->IsNeeded());
  EXPECT_EQ(bar->BarWidth(), 14) << "styled by the class vscrollbar";
  EXPECT_EQ(bar->GetPos(), (Rect{555, 59, 569, 273}));
  const int line = edit->LineHeight();  // 18 with the fake measurer

  w->OnMouseWheel({100, 100}, -120);
  EXPECT_EQ(edit->ScrollPos(), 3 * line);
  Click(w, {100, 100});  // focus
  w->OnKeyDown(tk::Key::kDown);
  EXPECT_EQ(edit->ScrollPos(), 4 * line);
  w->OnKeyDown(tk::Key::kEnd);
  EXPECT_EQ(edit->ScrollPos(), bar->MaxPos());
  w->OnKeyDown(tk::Key::kHome);
  EXPECT_EQ(edit->ScrollPos(), 0);
  w->OnKeyDown(tk::Key::kPageDown);
  EXPECT_EQ(edit->ScrollPos(), 214) << "one page is the box's height";

  // Drag the thumb to the bottom of the rail.
  w->OnKeyDown(tk::Key::kHome);
  Layout(w);
  Rect thumb = bar->ThumbRect();
  w->OnMouseMove(Centre(thumb));
  w->OnMouseDown(Centre(thumb));
  w->OnMouseMove({Centre(thumb).x, 400});
  w->OnMouseUp({Centre(thumb).x, 400});
  EXPECT_EQ(edit->ScrollPos(), bar->MaxPos());
  // The text box never starts a window drag.
  EXPECT_EQ(w->HitTest({100, 100}), tk::HitArea::kClient);
  // The thumb images come from the public folder.
  bool thumbDrawn = false;
  for (const auto& op : ImagesIn(Layout(w)))
    if (op.dest.left == 555 && op.corner == Rect{0, 8, 0, 8}) thumbDrawn = true;
  EXPECT_TRUE(thumbDrawn);
}

}  // namespace
}  // namespace tktest
