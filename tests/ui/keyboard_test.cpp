// The installer window and its quit popup driven from the keyboard alone:
// focus order per page, Enter/Space/Esc, and the focus ring.
#include <gtest/gtest.h>

#include <optional>
#include <variant>

#include "sys/text.h"
#include "tests/ui/ui_test_fixture.h"
#include "toolkit/core/label.h"

namespace {

using tk::Key;

std::vector<std::wstring> TabStopNames(const tk::Window& w) {
  std::vector<std::wstring> names;
  for (tk::Control* c : w.TabStops()) names.push_back(c->Name());
  return names;
}

std::wstring FocusedName(const tk::Window& w) {
  return w.Focused() ? w.Focused()->Name() : L"(none)";
}

// The focus ring: a border op drawn after everything else.
std::optional<tk::Rect> FocusRing(tk::Window& w) {
  tk::DrawList ops;
  w.Paint(ops);
  if (ops.empty()) return std::nullopt;
  if (const auto* border = std::get_if<tk::BorderOp>(&ops.back())) {
    if (w.Focused() && border->rect.left < w.Focused()->GetPos().left) return border->rect;
  }
  return std::nullopt;
}

TEST(KeyboardTest, TabVisitsTheControlsThatActInReadingOrder) {
  struct Case {
    int page;
    std::vector<std::wstring> stops;
  };
  // The close cross is no stop: Esc is its key.
  const Case cases[] = {
      {0, {L"installPage", L"opt_user", L"btn_user", L"opt_custom"}},
      {1, {L"opt_back", L"btn_selpath", L"installPage"}},
      {2, {}},
      {3, {L"openmain"}},
      {4, {L"opt_back", L"edt_shouquan", L"installPage"}},
  };
  ExePageFixture f;
  ASSERT_NE(f.Open(), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    f.window->ShowPage(c.page);
    EXPECT_EQ(TabStopNames(*f.window), c.stops);
    // Tab walks them in order and wraps; Shift+Tab walks back.
    std::vector<std::wstring> forward, backward;
    for (size_t i = 0; i <= c.stops.size(); ++i) {
      EXPECT_TRUE(f.window->OnKeyDown(Key::kTab));
      forward.push_back(FocusedName(*f.window));
    }
    for (size_t i = 0; i < c.stops.size(); ++i) {
      f.window->OnKeyDown(Key::kTab, /*shift=*/true);
      backward.insert(backward.begin(), FocusedName(*f.window));
    }
    if (c.stops.empty()) {
      EXPECT_EQ(FocusedName(*f.window), L"(none)");
      continue;
    }
    // The focus came from the previous page's last stop, which is hidden
    // now, so the first Tab starts at the first stop.
    std::vector<std::wstring> expected = c.stops;
    expected.push_back(c.stops.front());
    EXPECT_EQ(forward, expected);
    EXPECT_EQ(backward, c.stops);
  }
}

TEST(KeyboardTest, EnterAndSpaceEndInTheClickHandlers) {
  ExePageFixture f;
  ASSERT_NE(f.Open(), nullptr);
  // Nothing has the focus yet: Enter does nothing.
  EXPECT_FALSE(f.window->OnKeyDown(Key::kReturn));
  EXPECT_EQ(f.window->VisiblePage(), 0);

  f.window->OnKeyDown(Key::kTab);  // installPage
  f.window->OnKeyDown(Key::kTab);  // opt_user
  auto* agree = dynamic_cast<tk::CheckBox*>(f.Find(L"opt_user"));
  ASSERT_NE(agree, nullptr);
  EXPECT_TRUE(f.window->OnKeyDown(Key::kSpace));
  EXPECT_FALSE(agree->IsSelected());
  f.window->OnKeyDown(Key::kTab, true);  // back to installPage
  f.window->OnKeyDown(Key::kReturn);
  EXPECT_EQ(f.window->VisiblePage(), 0) << "no install without the agreement";
  EXPECT_TRUE(f.jobs.empty());

  // "自定义" switches the page; the focus follows to the new page.
  f.window->OnKeyDown(Key::kTab);
  f.window->OnKeyDown(Key::kReturn);
  EXPECT_TRUE(agree->IsSelected());
  f.window->OnKeyDown(Key::kTab);
  f.window->OnKeyDown(Key::kTab);  // opt_custom
  f.window->OnKeyDown(Key::kSpace);
  EXPECT_EQ(f.window->VisiblePage(), 1);
  EXPECT_EQ(FocusedName(*f.window), L"opt_back");
  f.window->OnKeyDown(Key::kTab, true);  // installPage, the last stop
  f.window->OnKeyDown(Key::kReturn);
  EXPECT_EQ(f.window->VisiblePage(), 2);
  ASSERT_EQ(f.jobs.size(), 1u);
  ASSERT_EQ(f.events.size(), 2u);  // after "inst"
  EXPECT_EQ(f.events[1].node, "install");
}

TEST(KeyboardTest, EscAsksToCloseAndThePopupAnswersFromTheKeyboard) {
  for (int page : {0, 2}) {  // with a close cross, and without one
    SCOPED_TRACE(page);
    ExePageFixture f;
    ASSERT_NE(f.Open(), nullptr);
    f.window->ShowPage(page);
    EXPECT_TRUE(f.window->OnKeyDown(Key::kEscape));
    MessageWnd* popup = f.window->QuitPopup();
    ASSERT_NE(popup, nullptr);
    // The owner takes no keys while the popup is open.
    EXPECT_FALSE(f.window->OnKeyDown(Key::kTab));
    // The safe answer has the focus.
    EXPECT_EQ(FocusedName(*popup), L"btn_cancel");
    EXPECT_TRUE(popup->FocusVisible()) << "opened from the keyboard";
    popup->OnKeyDown(Key::kTab);
    EXPECT_EQ(FocusedName(*popup), L"btn_ok");
    popup->OnKeyDown(Key::kTab);
    EXPECT_EQ(FocusedName(*popup), L"btn_cancel");

    // Enter at once cancels: the installer is as it was.
    popup->OnKeyDown(Key::kReturn);
    EXPECT_TRUE(f.Host()->enabled);
    f.Advance(300);
    EXPECT_EQ(f.window->QuitPopup(), nullptr);
    EXPECT_EQ(f.window->VisiblePage(), page);
    EXPECT_TRUE(f.events.empty() || f.events.back().node != "iclose");
    f.window->OnKeyDown(Key::kEscape);
    popup = f.window->QuitPopup();
    ASSERT_NE(popup, nullptr);

    // Esc cancels: the installer is as it was.
    popup->OnKeyDown(Key::kEscape);
    EXPECT_TRUE(f.Host()->enabled);
    f.Advance(300);
    EXPECT_EQ(f.window->QuitPopup(), nullptr);
    EXPECT_EQ(f.window->VisiblePage(), page);
    EXPECT_TRUE(f.events.empty() || f.events.back().node != "iclose");

    // Enter on "确定", once the user has moved there, quits.
    f.window->OnKeyDown(Key::kEscape);
    popup = f.window->QuitPopup();
    ASSERT_NE(popup, nullptr);
    popup->OnKeyDown(Key::kTab);
    EXPECT_EQ(FocusedName(*popup), L"btn_ok");
    popup->OnKeyDown(Key::kReturn);
    ASSERT_FALSE(f.events.empty());
    EXPECT_EQ(f.events.back().node, "iclose");
    f.Advance(300);
    EXPECT_GE(f.quits, 1);
  }
}

TEST(KeyboardTest, FocusRingShowsAfterKeyboardUseOnly) {
  ExePageFixture f;
  ASSERT_NE(f.Open(), nullptr);
  EXPECT_FALSE(FocusRing(*f.window));
  f.window->OnKeyDown(Key::kTab);
  auto ring = FocusRing(*f.window);
  ASSERT_TRUE(ring);
  ASSERT_EQ(FocusedName(*f.window), L"installPage");
  const tk::Rect button = f.window->Focused()->GetPos();
  EXPECT_LT(ring->left, button.left);
  EXPECT_GT(ring->right, button.right);
  // A mouse press hides the ring; the focus stays for the next Tab.
  f.window->OnMouseDown({1, 1});
  f.window->OnMouseUp({1, 1});
  EXPECT_FALSE(FocusRing(*f.window));
  EXPECT_EQ(FocusedName(*f.window), L"installPage");
  f.window->OnKeyDown(Key::kTab);
  EXPECT_EQ(FocusedName(*f.window), L"opt_user");
  EXPECT_TRUE(FocusRing(*f.window));
}

}  // namespace
