#include <gtest/gtest.h>

#include "app/profile.h"
#include "sys/path.h"
#include "sys/text.h"
#include "tests/ui/ui_test_fixture.h"
#include "toolkit/core/label.h"
#include "toolkit/core/progress.h"
#include "toolkit/core/rich_edit.h"
#include "ui/install_location.h"

namespace {

class TrackedExePageWnd : public ExePageWnd {
 public:
  TrackedExePageWnd(tk::Toolkit& toolkit, ExePageServices services, bool* deleted)
      : ExePageWnd(toolkit, std::move(services)), deleted_(deleted) {}
  ~TrackedExePageWnd() override { *deleted_ = true; }

 private:
  bool* deleted_;
};

}  // namespace

ExePageFixture::ExePageFixture()
    : tk_(std::make_unique<tktest::FolderSkinSource>(tktest::ResourcesFolder())) {
  localAppData = std::wstring(L"base") + kPathSeparator + L"Local" + kPathSeparator;
  services.identity.machineId = "0123456789abcdef0123456789abcdef";
  services.identity.osBits = 64;
  services.identity.osName = "win10";
  services.identity.ownFileVersion = "1.0.0.3";
  services.sendStat = [this](const InstallContext& c, const char* node, const char* father) {
    events.push_back({node, father, c});
  };
  services.runDetached = [this](tk::Task task, int ms) { detached.emplace_back(std::move(task), ms); };
  services.createDirectoryTree = [this](const std::wstring& d) {
    createdDirectories.push_back(d);
    return true;
  };
  services.postInstallJob = [this](const InstallContext& c, std::shared_ptr<InstallReportSink> s) {
    jobs.emplace_back(c, std::move(s));
  };
  services.postToUi = [this](tk::Task task) { uiPosts.push_back(std::move(task)); };
  services.postToUiDelayed = [this](tk::Task task, int ms) { tk_.loop.Post(std::move(task), ms); };
  services.quitUiLoop = [this] { ++quits; };
  services.launch = [this](const std::wstring& p, const std::wstring& f) {
    launches.emplace_back(p, f);
    return true;
  };
  services.pickFolder = [this](tk::Window*, const std::wstring&) { return pickResult; };
  services.setCurrentDirectory = [this](const std::wstring& d) { currentDirectories.push_back(d); };
  services.licenseText = [this] {
    ++licenseLoads;
    return std::string("\xe8\xae\xb8\xe5\x8f\xaf licence text");
  };
  services.freeSpaceText = [](const std::wstring&) { return std::wstring(L"37.52 GB"); };
}

ExePageFixture::~ExePageFixture() {
  if (window && !windowDeleted) delete window;
}

ExePageWnd* ExePageFixture::Open() {
  services.identity.ownFileName = fileName;
  services.identity.localAppData = localAppData;
  window = new TrackedExePageWnd(*tk_.toolkit, services, &windowDeleted);
  tk::WindowCreateParams params;
  params.title = L"installer";
  if (!window->Create(*tk_.toolkit, nullptr, params)) return nullptr;
  window->ShowWindow();
  return window;
}

void ExePageFixture::Click(const std::wstring& name) {
  tk::Control* found = nullptr;
  // The visible control of that name (several pages carry one).
  std::function<void(tk::Control*, bool)> walk = [&](tk::Control* c, bool visible) {
    visible = visible && c->IsVisible();
    if (visible && c->Name() == name) found = c;
    for (int i = 0; i < c->ChildCount(); ++i) walk(c->ChildAt(i), visible);
  };
  walk(window->Root(), true);
  ASSERT_NE(found, nullptr) << WideToUtf8(name);
  found->RaiseEvent(tk::EventType::kClick);
}

int ExePageFixture::OpenPopups() const {
  // The popup disables its owner while it is open.
  return Host() && !Host()->enabled ? 1 : 0;
}

namespace {

const std::wstring kInstalling25 =
    L"\u6b63\u5728\u5b89\u88c5\uff0c\u8bf7\u4e0d\u8981\u5173\u95ed\uff1a25%";

TEST(ExePageTest, InitialisationFillsTheContextAndTheLabels) {
  ExePageFixture f;
  ASSERT_NE(f.Open(), nullptr);
  const InstallContext& c = f.window->Context();
  EXPECT_EQ(c.setupName, "Tazel_Setup_Ab12");
  EXPECT_EQ(c.pos, "setup");
  EXPECT_EQ(c.bdvid, "ab12");
  EXPECT_EQ(c.osBits, 64);
  EXPECT_EQ(c.appId, "tazel");
  EXPECT_EQ(c.appVer, "1.0.0.3");
  EXPECT_EQ(c.machineId, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(c.installDir, AppendProductFolder(DefaultInstallBase(f.localAppData)));
  EXPECT_EQ(f.Find(L"savepath")->GetText(), c.installDir);
  EXPECT_EQ(f.Find(L"savepath")->ToolTip(), c.installDir);
  // 所需空间：108MB 可用空间：37.52 GB
  EXPECT_EQ(f.Find(L"savepath_msg")->GetText(),
            L"\u6240\u9700\u7a7a\u95f4\uff1a108MB \u53ef\u7528\u7a7a\u95f4\uff1a37.52 GB");
  EXPECT_EQ(f.Find(L"setup_name_pg1")->GetText(), kDisplayName);
  EXPECT_EQ(f.Find(L"setup_name_pg4")->GetText(), kDisplayName);
  EXPECT_EQ(f.window->VisiblePage(), 0);
  EXPECT_EQ(f.Host()->iconId, 108);

  // The first event waits a second on a thread of its own.
  ASSERT_EQ(f.detached.size(), 1u);
  EXPECT_EQ(f.detached[0].second, 1000);
  EXPECT_TRUE(f.events.empty());
  f.detached[0].first();
  ASSERT_EQ(f.events.size(), 1u);
  EXPECT_EQ(f.events[0].node, "inst");
  EXPECT_EQ(f.events[0].father, "");
}

TEST(ExePageTest, PagesFollowTheButtons) {
  ExePageFixture f;
  ASSERT_NE(f.Open(), nullptr);
  f.Click(L"opt_custom");
  EXPECT_EQ(f.window->VisiblePage(), 1);
  f.Click(L"opt_back");
  EXPECT_EQ(f.window->VisiblePage(), 0);
  f.Click(L"btn_user");
  EXPECT_EQ(f.window->VisiblePage(), 4);
  auto* edit = dynamic_cast<tk::RichEdit*>(f.Find(L"edt_shouquan"));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->GetText(), L"\u8bb8\u53ef licence text");
  f.Click(L"opt_back");
  f.Click(L"btn_user");  // the second time only the focus moves
  EXPECT_EQ(f.licenseLoads, 1);
  EXPECT_EQ(f.window->VisiblePage(), 4);
  EXPECT_TRUE(f.events.empty());
}

TEST(ExePageTest, InstallNeedsTheAgreementBox) {
  for (const wchar_t* page_button : {L"", L"opt_custom", L"btn_user"}) {
    ExePageFixture f;
    ASSERT_NE(f.Open(), nullptr);
    dynamic_cast<tk::CheckBox*>(f.Find(L"opt_user"))->Selected(false);
    if (*page_button) f.Click(page_button);
    int page = f.window->VisiblePage();
    f.Click(L"installPage");
    EXPECT_EQ(f.window->VisiblePage(), page) << page_button;
    EXPECT_TRUE(f.events.empty());
    EXPECT_TRUE(f.jobs.empty());
  }
}

TEST(ExePageTest, InstallSendsTheEventThenPostsTheJob) {
  ExePageFixture f;
  ASSERT_NE(f.Open(), nullptr);
  f.Click(L"installPage");
  ASSERT_EQ(f.events.size(), 1u);
  EXPECT_EQ(f.events[0].node, "install");
  EXPECT_EQ(f.events[0].father, "inst");
  EXPECT_EQ(f.createdDirectories, std::vector<std::wstring>{f.window->Context().installDir});
  EXPECT_EQ(f.window->VisiblePage(), 2);
  ASSERT_EQ(f.jobs.size(), 1u);
  EXPECT_EQ(f.jobs[0].first.installDir, f.window->Context().installDir);

  // The job's reports arrive as posted tasks.
  InstallReportSink& sink = *f.jobs[0].second;
  sink.ShowProgress(25);
  ASSERT_EQ(f.uiPosts.size(), 1u);
  f.uiPosts[0]();
  EXPECT_EQ(f.Find(L"progress_msg")->GetText(), kInstalling25);
  EXPECT_DOUBLE_EQ(dynamic_cast<tk::Progress*>(f.Find(L"progress"))->Value(), 25);
  sink.ShowFinishPage();
  sink.MarkInstallFinished();
  for (std::size_t i = 1; i < f.uiPosts.size(); ++i) f.uiPosts[i]();
  EXPECT_EQ(f.window->VisiblePage(), 3);
  EXPECT_TRUE(f.window->InstallFinished());
}

TEST(ExePageTest, FailureReplacesTheProgressText) {
  ExePageFixture f;
  ASSERT_NE(f.Open(), nullptr);
  f.Click(L"installPage");
  f.jobs[0].second->ShowInstallFailed();
  f.uiPosts.back()();
  // 安装失败，请检查网络后重新运行安装程序
  EXPECT_EQ(f.Find(L"progress_msg")->GetText().substr(0, 4), L"\u5b89\u88c5\u5931\u8d25");
  EXPECT_EQ(f.window->VisiblePage(), 2);
  EXPECT_FALSE(f.window->InstallFinished());
}

TEST(ExePageTest, CloseBeforeTheEndAsksAndCancelKeepsEverything) {
  ExePageFixture f;
  ASSERT_NE(f.Open(), nullptr);
  f.Click(L"installPage");
  // The system's close request (Alt+F4, the taskbar) opens the popup.
  f.window->OnCloseRequest();
  MessageWnd* popup = f.window->QuitPopup();
  ASSERT_NE(popup, nullptr);
  EXPECT_FALSE(f.Host()->enabled);
  EXPECT_EQ(popup->FindControl(L"title")->GetText(),
            L"\u60a8\u786e\u5b9a\u8981\u9000\u51fa\u5b89\u88c5\u5417\uff1f");
  f.window->OnCloseRequest();  // no second popup while one is open
  EXPECT_EQ(f.window->QuitPopup(), popup);

  popup->FindControl(L"btn_cancel")->RaiseEvent(tk::EventType::kClick);
  EXPECT_TRUE(f.Host()->enabled);
  f.Advance(300);
  EXPECT_EQ(f.window->QuitPopup(), nullptr);
  EXPECT_FALSE(f.Host()->destroyed);
  EXPECT_EQ(f.window->VisiblePage(), 2);
  EXPECT_EQ(f.events.size(), 1u);  // only "install"
  EXPECT_EQ(f.quits, 0);

  // One press of the page's close cross opens exactly one popup; OK ends.
  f.window->ShowPage(0);
  f.Click(L"closebtn");
  popup = f.window->QuitPopup();
  ASSERT_NE(popup, nullptr);
  popup->FindControl(L"btn_ok")->RaiseEvent(tk::EventType::kClick);
  EXPECT_TRUE(f.Host()->enabled);
  ASSERT_EQ(f.events.size(), 2u);
  EXPECT_EQ(f.events[1].node, "iclose");
  f.Advance(300);
  EXPECT_GE(f.quits, 1);
}

TEST(ExePageTest, ConfirmSendsIcloseAndEndsAfter300ms) {
  ExePageFixture f;
  ASSERT_NE(f.Open(), nullptr);
  f.window->ConfirmQuit();
  ASSERT_EQ(f.events.size(), 1u);
  EXPECT_EQ(f.events[0].node, "iclose");
  EXPECT_EQ(f.events[0].father, "inst");
  f.Advance(299);
  EXPECT_EQ(f.quits, 0);
  f.Advance(1);
  EXPECT_GE(f.quits, 1);
  EXPECT_TRUE(f.Host() == nullptr || f.Host()->destroyed || f.windowDeleted);
}

TEST(ExePageTest, AfterTheFinishClosingNeedsNoConfirmation) {
  ExePageFixture f;
  ASSERT_NE(f.Open(), nullptr);
  f.window->MarkInstallFinished();
  f.window->ShowFinishPage();
  f.Click(L"closebtn");
  EXPECT_EQ(f.OpenPopups(), 0);
  EXPECT_EQ(f.quits, 0);
  f.Advance(300);
  EXPECT_GE(f.quits, 1);
  EXPECT_TRUE(f.events.empty());
}

TEST(ExePageTest, FinishButtonStartsTheProductAndEnds) {
  ExePageFixture f;
  ASSERT_NE(f.Open(), nullptr);
  f.window->ShowFinishPage();
  f.Click(L"openmain");
  ASSERT_EQ(f.launches.size(), 1u);
  const std::wstring dir = f.window->Context().installDir;
  EXPECT_EQ(f.launches[0].first, dir + kMainExe);
  EXPECT_EQ(f.launches[0].second, dir);
  EXPECT_EQ(f.quits, 1);
  EXPECT_TRUE(f.events.empty());
}

TEST(ExePageTest, PickedFolderGetsTheProductFolder) {
  ExePageFixture f;
  ASSERT_NE(f.Open(), nullptr);
  f.Click(L"opt_custom");
  const std::wstring before = f.window->Context().installDir;
  f.pickResult.reset();  // cancelled
  f.Click(L"btn_selpath");
  EXPECT_EQ(f.window->Context().installDir, before);

  const std::wstring sep = kPathSeparator;
  for (int round = 0; round < 2; ++round) {  // picking the same folder twice
    f.pickResult = L"D:" + sep + L"Apps";
    f.Click(L"btn_selpath");
    EXPECT_EQ(f.window->Context().installDir, L"D:" + sep + L"Apps" + sep + L"TazelTool" + sep);
  }
  EXPECT_EQ(f.Find(L"savepath")->GetText(), f.window->Context().installDir);
  // A drive root keeps its own separator and gets another.
  f.pickResult = L"D:" + sep;
  f.Click(L"btn_selpath");
  EXPECT_EQ(f.window->Context().installDir, L"D:" + sep + sep + L"TazelTool" + sep);
  EXPECT_EQ(f.currentDirectories.size(), 3u);
}

}  // namespace
