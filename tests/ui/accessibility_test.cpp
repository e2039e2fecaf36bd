// What assistive technologies see of the installer window and its popup:
// the accessible tree of each page (roles, names, states), the default
// actions and the events a screen reader listens for.
#include <gtest/gtest.h>

#include "product/profile.h"
#include "sys/text.h"
#include "tests/ui/ui_test_fixture.h"
#include "toolkit/core/label.h"
#include "toolkit/core/progress.h"

namespace {

using tk::AccessibleEvent;
using tk::AccessibleRole;

std::wstring RoleWord(AccessibleRole role) {
  switch (role) {
    case AccessibleRole::kPushButton: return L"button";
    case AccessibleRole::kCheckBox: return L"check";
    case AccessibleRole::kLink: return L"link";
    case AccessibleRole::kLabel: return L"label";
    case AccessibleRole::kProgressBar: return L"progress";
    case AccessibleRole::kText: return L"text";
    case AccessibleRole::kDialog: return L"dialog";
    case AccessibleRole::kWindow: return L"window";
    case AccessibleRole::kNone: break;
  }
  return L"none";
}

// "role name" plus the states a screen reader would speak.
std::wstring Describe(const tk::Control* c) {
  std::wstring d = RoleWord(c->Role()) + L" " + c->AccessibleName();
  const unsigned s = c->AccessibleStates();
  if (s & tk::kAccessibleChecked) d += L" [checked]";
  else if (s & tk::kAccessibleCheckable) d += L" [unchecked]";
  if (s & tk::kAccessibleFocused) d += L" [focused]";
  if (s & tk::kAccessibleDisabled) d += L" [disabled]";
  if (s & tk::kAccessibleReadOnly) d += L" [read-only]";
  if (!c->AccessibleValue().empty() && c->Role() == AccessibleRole::kProgressBar)
    d += L" =" + c->AccessibleValue();
  if (c->HasDefaultAction() != (c->Role() == AccessibleRole::kPushButton ||
                                c->Role() == AccessibleRole::kLink ||
                                c->Role() == AccessibleRole::kCheckBox))
    d += L" [action?]";
  return d;
}

// The shown part of the tree, as a screen reader's review lists it.
std::vector<std::wstring> ShownTree(const tk::Window& w) {
  std::vector<std::wstring> tree;
  for (tk::Control* c : w.AccessibleControls()) {
    if (!(c->AccessibleStates() & tk::kAccessibleInvisible)) tree.push_back(Describe(c));
  }
  return tree;
}

struct RecordingObserver : tk::AccessibilityObserver {
  void OnAccessibleEvent(tk::Control* c, AccessibleEvent e) override {
    events.emplace_back(c ? c->Name() : L"(window)", e);
  }
  int Count(const std::wstring& name, AccessibleEvent e) const {
    return static_cast<int>(std::count(events.begin(), events.end(), std::make_pair(name, e)));
  }
  std::vector<std::pair<std::wstring, AccessibleEvent>> events;
};

const std::wstring kInstall = L"button \u7acb\u5373\u5b89\u88c5";  // 立即安装
const std::wstring kClose = L"button \u5173\u95ed";                // 关闭 (the cross's tooltip)
const std::wstring kBack = L"button <\u8fd4\u56de";                // <返回

TEST(AccessibilityTest, EachPageShowsItsControls) {
  ExePageFixture f;
  ASSERT_NE(f.Open(), nullptr);
  EXPECT_EQ(f.window->Role(), AccessibleRole::kWindow);
  const std::wstring dir = f.window->Context().installDir;
  const std::wstring space = f.Find(L"savepath_msg")->GetText();
  const std::vector<std::wstring> pages[] = {
      {L"label " + std::wstring(kDisplayName), kClose, kInstall,
       L"check \u6211\u5df2\u9605\u8bfb\u5e76\u540c\u610f [checked]",      // 我已阅读并同意
       L"link \u300a\u7528\u6237\u4f7f\u7528\u8bb8\u53ef\u534f\u8bae\u300b",  // 《用户使用许可协议》
       L"link \u81ea\u5b9a\u4e49"},                                           // 自定义
      {kBack, kClose, L"label \u81ea\u5b9a\u4e49\u5b89\u88c5",  // 自定义安装
       L"label \u5b89\u88c5\u8def\u5f84\uff1a",                   // 安装路径：
       L"label " + dir, L"button \u6d4f\u89c8",                   // 浏览
       L"label " + space, kInstall},
      {L"progress  =1%", L"label \u6b63\u5728\u5b89\u88c5\uff0c\u8bf7\u4e0d\u8981\u5173\u95ed\uff1a1%"},
      {L"label " + std::wstring(kDisplayName), kClose, L"button \u5b89\u88c5\u5b8c\u6210"},  // 安装完成
      {kBack, kClose, L"text  [read-only]", kInstall},
  };
  for (int page = 0; page < 5; ++page) {
    SCOPED_TRACE(page);
    f.window->ShowPage(page);
    std::vector<std::wstring> tree = ShownTree(*f.window);
    // Controls added to a page later must not hide what is asserted here.
    std::vector<std::wstring> expected(pages[page]);
    EXPECT_EQ(tree, expected);
  }
  // Hidden pages stay in the tree, marked invisible, so it never reshapes;
  // so do the progress page's three controls for a failure.
  EXPECT_EQ(f.window->AccessibleControls().size(),
            pages[0].size() + pages[1].size() + pages[2].size() + pages[3].size() +
                pages[4].size() + 3);
  f.window->ShowPage(2);
  f.window->ShowInstallFailed({InstallFailureReason::kPackageUnreachable, L""});
  std::vector<std::wstring> failed = ShownTree(*f.window);
  ASSERT_EQ(failed.size(), 4u);
  EXPECT_EQ(failed[2], L"button \u91cd\u8bd5");  // 重试
  EXPECT_EQ(failed[3], L"button \u5173\u95ed");  // 关闭
}

TEST(AccessibilityTest, ActionsEndInTheClickHandlers) {
  ExePageFixture f;
  ASSERT_NE(f.Open(), nullptr);
  auto* agree = dynamic_cast<tk::CheckBox*>(f.Find(L"opt_user"));
  ASSERT_NE(agree, nullptr);
  EXPECT_TRUE(f.window->DoAccessibleAction(agree));
  EXPECT_FALSE(agree->IsSelected());
  EXPECT_TRUE(f.window->DoAccessibleAction(agree));
  EXPECT_TRUE(agree->IsSelected());
  // A label has no action; a button on a hidden page cannot act.
  EXPECT_FALSE(f.window->DoAccessibleAction(f.Find(L"setup_name_pg1")));
  EXPECT_FALSE(f.window->DoAccessibleAction(f.Find(L"btn_selpath")));

  // While the popup is open the installer refuses, the popup answers.
  f.window->OnCloseRequest();
  MessageWnd* popup = f.window->QuitPopup();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->Role(), AccessibleRole::kDialog);
  EXPECT_EQ(ShownTree(*popup),
            (std::vector<std::wstring>{L"label \u63d0\u793a", kClose,  // 提示
                                       L"label \u60a8\u786e\u5b9a\u8981\u9000\u51fa\u5b89\u88c5\u5417\uff1f",
                                       L"button \u786e\u5b9a",            // 确定
                                       L"button \u53d6\u6d88 [focused]"}));  // 取消
  EXPECT_FALSE(f.window->DoAccessibleAction(f.Find(L"opt_custom")));
  EXPECT_EQ(f.window->VisiblePage(), 0);
  EXPECT_TRUE(popup->DoAccessibleAction(popup->FindControl(L"btn_cancel")));
  f.Advance(300);
  EXPECT_EQ(f.window->QuitPopup(), nullptr);

  // The install button pressed through its action installs.
  tk::Control* install = nullptr;
  for (tk::Control* c : f.window->AccessibleControls())
    if (c->Name() == L"installPage" && c->IsShown()) install = c;
  ASSERT_NE(install, nullptr);
  EXPECT_TRUE(f.window->DoAccessibleAction(install));
  EXPECT_EQ(f.window->VisiblePage(), 2);
  ASSERT_EQ(f.events.size(), 2u);  // after "inst"
  EXPECT_EQ(f.events[1].node, "install");
}

TEST(AccessibilityTest, ChangesRaiseTheirEvents) {
  ExePageFixture f;
  ASSERT_NE(f.Open(), nullptr);
  RecordingObserver seen;
  f.window->SetAccessibilityObserver(&seen);

  f.window->OnKeyDown(tk::Key::kTab);
  EXPECT_EQ(seen.Count(L"installPage", AccessibleEvent::kFocus), 1);
  f.window->OnKeyDown(tk::Key::kTab);
  EXPECT_EQ(seen.Count(L"installPage", AccessibleEvent::kStateChanged), 1) << "lost the focus";
  f.window->OnKeyDown(tk::Key::kSpace);
  EXPECT_EQ(seen.Count(L"opt_user", AccessibleEvent::kStateChanged), 1);

  // A page change reports every control of both pages.
  seen.events.clear();
  f.window->ShowPage(2);
  EXPECT_EQ(seen.Count(L"progress", AccessibleEvent::kShowingChanged), 1);
  EXPECT_EQ(seen.Count(L"opt_user", AccessibleEvent::kShowingChanged), 1);
  EXPECT_EQ(seen.Count(L"openmain", AccessibleEvent::kShowingChanged), 0);

  // Progress: one event per whole percent, and the label's new text.
  seen.events.clear();
  f.window->ShowProgress(25, L"25%");
  f.window->ShowProgress(25.2, L"x");
  EXPECT_EQ(seen.Count(L"progress", AccessibleEvent::kValueChanged), 1);
  EXPECT_EQ(seen.Count(L"progress_msg", AccessibleEvent::kNameChanged), 2);

  // The download's line is the bar's name, read with its value; its label
  // on the page is not exposed a second time, and the tree keeps its shape.
  const std::size_t exposed = f.window->AccessibleControls().size();
  const std::wstring line = L"\u6b63\u5728\u4e0b\u8f7d 1.0 MB / 4.0 MB";  // 正在下载
  seen.events.clear();
  f.window->ShowDownloadStatus(line);
  EXPECT_EQ(seen.Count(L"progress", AccessibleEvent::kNameChanged), 1);
  EXPECT_EQ(ShownTree(*f.window),
            (std::vector<std::wstring>{L"progress " + line + L" =25%", L"label x"}));
  EXPECT_EQ(f.window->AccessibleControls().size(), exposed);
  EXPECT_TRUE(f.Find(L"progress_detail")->IsShown());
  EXPECT_EQ(f.Find(L"progress_detail")->GetText(), line);
  f.window->ShowDownloadStatus(L"");
  EXPECT_EQ(f.Find(L"progress")->AccessibleName(), L"");
  EXPECT_FALSE(f.Find(L"progress_detail")->IsShown());
  f.window->SetAccessibilityObserver(nullptr);
}

}  // namespace
