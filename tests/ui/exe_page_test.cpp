#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "product/install_folder.h"
#include "product/profile.h"
#include "sys/path.h"
#include "sys/text.h"
#include "tests/base/fake_task_runner.h"
#include "tests/ui/ui_test_fixture.h"
#include "toolkit/core/label.h"
#include "toolkit/core/progress.h"
#include "toolkit/core/rich_edit.h"

namespace {

// Reports its own destruction through a flag, because a pointer to a window that deletes itself
// tells nothing afterwards. The flag has to outlive the window; the fixture owns it.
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
    : env(std::make_unique<tktest::FolderSkinSource>(tktest::ResourcesFolder())) {
  // Makes the final message arrive inside Destroy, so a callback that the window issues after its
  // own deletion shows up in callsAfterDelete. It affects hosts created later and therefore has to
  // be set before Open.
  env.hosts.synchronousDestroy = true;
  localAppData = std::wstring(L"base") + kPathSeparator + L"Local" + kPathSeparator;
  services.identity.machineId = "0123456789abcdef0123456789abcdef";
  services.identity.osBits = 64;
  services.identity.osName = "win10";
  services.identity.ownFileVersion = "1.0.0.3";
  // The lambdas capture the fixture itself and the window receives a copy of them, so the fixture
  // must stay at its address and outlive the window.
  services.sendStat = [this](const InstallContext& c, const char* node, const char* father,
                             int delayMs) {
    if (windowDeleted) ++callsAfterDelete;
    events.push_back({node, father, c, delayMs});
  };
  // No job runs. It is stored with its sink and stop flag, and the test plays the worker by
  // calling the sink.
  services.postInstallJob = [this](const InstallContext& c, std::shared_ptr<InstallReportSink> s,
                                   std::shared_ptr<const CancelFlag> cancel) {
    jobs.push_back({c, std::move(s), std::move(cancel)});
  };
  auto ui = std::make_shared<FakeTaskRunner>();
  // Immediate and delayed tasks take different routes: these wait for RunUiPosts, the delayed ones
  // for the clock. Advancing time alone does not deliver a job's report.
  ui->post = [this](tk::Task task) { uiPosts.push_back(std::move(task)); };
  ui->postDelayed = [this](tk::Task task, std::chrono::milliseconds delay) {
    env.loop.Post(std::move(task), static_cast<int>(delay.count()));
  };
  ui->quit = [this] {
    if (windowDeleted) ++callsAfterDelete;
    ++quits;
  };
  services.ui = ui;
  services.launch = [this](const std::wstring& p, const std::wstring& f) {
    launches.emplace_back(p, f);
    return true;
  };
  // pickResult is read at the moment of the click, so a test can change it after Open. An empty
  // optional stands for a cancelled dialog.
  services.pickFolder = [this](tk::Window*, const std::wstring&) { return pickResult; };
  services.setCurrentDirectory = [this](const std::wstring& d) { currentDirectories.push_back(d); };
  services.licenseText = [this] {
    ++licenseLoads;
    // The bytes are UTF-8 for U+8BB8 and U+53EF, so a test can see that the text is converted to
    // wide characters and not widened byte by byte.
    return std::string("\xe8\xae\xb8\xe5\x8f\xaf licence text");
  };
  services.freeSpaceText = [](const std::wstring&) { return std::wstring(L"37.52 GB"); };
}

ExePageFixture::~ExePageFixture() {
  // A closed window has already deleted itself. One that is still open goes here, before the
  // fixture's members, while the services and the toolkit it uses are alive.
  if (window && !windowDeleted) delete window;
}

ExePageWnd* ExePageFixture::Open() {
  // File name, folder and services are taken over only now, so a test may change them up to this
  // call and not afterwards.
  services.identity.ownFileName = fileName;
  services.identity.localAppData = localAppData;
  window = new TrackedExePageWnd(*env.toolkit, services, &windowDeleted);
  tk::WindowCreateParams params;
  params.title = L"installer";
  // After a failed Create the window pointer stays set, so the fixture's destructor still frees
  // the window.
  if (!window->Create(*env.toolkit, nullptr, params)) return nullptr;
  window->ShowWindow();
  return window;
}

void ExePageFixture::Click(const std::wstring& name) {
  tk::Control* found = nullptr;
  // The visible control of that name (several pages carry one).
  std::function<void(tk::Control*, bool)> walk = [&](tk::Control* c, bool visible) {
    // A control on a hidden page can be marked visible itself, so the state of the parents is
    // carried down. If several visible controls share the name, the last one in tree order is
    // clicked.
    visible = visible && c->IsVisible();
    if (visible && c->Name() == name) found = c;
    for (int i = 0; i < c->ChildCount(); ++i) walk(c->ChildAt(i), visible);
  };
  walk(window->Root(), true);
  // A fatal failure leaves only this helper: the calling test goes on without the click.
  ASSERT_NE(found, nullptr) << WideToUtf8(name);
  found->RaiseEvent(tk::EventType::kClick);
}

// Answers 0 or 1 from the owner's enabled state and is not a real count; without a host the answer
// is 0.
int ExePageFixture::OpenPopups() const {
  // The popup disables its owner while it is open.
  return Host() && !Host()->enabled ? 1 : 0;
}

namespace {

const std::wstring kInstalling25 =
    L"\u6b63\u5728\u5b89\u88c5\uff0c\u8bf7\u4e0d\u8981\u5173\u95ed\uff1a25%";

// The events after the first ("inst", queued at initialisation).
std::vector<std::string> LaterNodes(const ExePageFixture& f) {
  // The callers compare the whole list, so an event too many fails a test just like a missing one.
  std::vector<std::string> nodes;
  for (std::size_t i = 1; i < f.events.size(); ++i) nodes.push_back(f.events[i].node);
  return nodes;
}

void RunUiPosts(ExePageFixture& f) {
  // The batch is taken out first because a task may post another one, and growing the vector
  // during the loop would invalidate its iterators. Such a new task waits for the next call.
  std::vector<tk::Task> posts = std::move(f.uiPosts);
  f.uiPosts.clear();
  for (tk::Task& task : posts) task();
}

// Walks up from the control, since one hidden parent hides it. For an unknown name the loop body
// does not run, and the last line turns that into false.
bool Visible(ExePageFixture& f, const wchar_t* name) {
  for (tk::Control* c = f.Find(name); c; c = c->Parent()) {
    if (!c->IsVisible()) return false;
  }
  return f.Find(name) != nullptr;
}

TEST(ExePageTest, InitialisationFillsTheContextAndTheLabels) {
  ExePageFixture f;
  ASSERT_NE(f.Open(), nullptr);
  const InstallContext& c = f.window->Context();
  EXPECT_EQ(c.setupName, "Tazel_Setup_Ab12");
  // The second and third part of the setup name show up again in pos and bdvid, in lower case.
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
  EXPECT_FALSE(Visible(f, L"btn_retry"));

  // The first event is queued to go a second later; nothing waits for it.
  ASSERT_EQ(f.events.size(), 1u);
  EXPECT_EQ(f.events[0].node, "inst");
  EXPECT_EQ(f.events[0].father, "");
  EXPECT_EQ(f.events[0].delayMs, 1000);
  EXPECT_EQ(f.events[0].context.machineId, c.machineId);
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
  // The licence is loaded when its page is first opened, and going back does not discard it.
  EXPECT_EQ(edit->GetText(), L"\u8bb8\u53ef licence text");
  f.Click(L"opt_back");
  f.Click(L"btn_user");  // the second time only the focus moves
  EXPECT_EQ(f.licenseLoads, 1);
  EXPECT_EQ(f.window->VisiblePage(), 4);
  // Moving between pages sends nothing.
  EXPECT_TRUE(LaterNodes(f).empty());
}

TEST(ExePageTest, InstallNeedsTheAgreementBox) {
  // The first, the custom and the licence page each carry an install button, and each one has to
  // respect the box. A new fixture per round keeps one page's outcome from affecting the next.
  for (const wchar_t* page_button : {L"", L"opt_custom", L"btn_user"}) {
    ExePageFixture f;
    ASSERT_NE(f.Open(), nullptr);
    dynamic_cast<tk::CheckBox*>(f.Find(L"opt_user"))->Selected(false);
    if (*page_button) f.Click(page_button);
    // A refused click leaves the user where they were, so the page is compared with the one before
    // the click and not with a fixed number.
    int page = f.window->VisiblePage();
    f.Click(L"installPage");
    EXPECT_EQ(f.window->VisiblePage(), page) << page_button;
    EXPECT_TRUE(LaterNodes(f).empty());
    EXPECT_TRUE(f.jobs.empty());
  }
}

TEST(ExePageTest, InstallQueuesTheEventThenPostsTheJob) {
  ExePageFixture f;
  int installed = 0;  // what the exit code is made from
  f.services.installed = [&installed] { ++installed; };
  ASSERT_NE(f.Open(), nullptr);
  f.Click(L"installPage");
  ASSERT_EQ(LaterNodes(f), std::vector<std::string>{"install"});
  EXPECT_EQ(f.events[1].father, "inst");
  EXPECT_EQ(f.events[1].delayMs, 0);
  EXPECT_EQ(f.window->VisiblePage(), 2);
  ASSERT_EQ(f.jobs.size(), 1u);
  EXPECT_EQ(f.jobs[0].context.installDir, f.window->Context().installDir);
  ASSERT_NE(f.jobs[0].cancel, nullptr);
  EXPECT_FALSE(f.jobs[0].cancel->IsCancelled());

  // The job's reports arrive as posted tasks.
  InstallReportSink& sink = *f.jobs[0].sink;
  sink.ShowProgress(25);
  // A report changes no control by itself. It is one queued task, and the label and the bar move
  // when that task runs.
  ASSERT_EQ(f.uiPosts.size(), 1u);
  RunUiPosts(f);
  EXPECT_EQ(f.Find(L"progress_msg")->GetText(), kInstalling25);
  EXPECT_DOUBLE_EQ(dynamic_cast<tk::Progress*>(f.Find(L"progress"))->Value(), 25);
  // Progress must not trigger the callback. It fires once after both closing reports have run, so
  // an exit code built from it cannot claim success early.
  EXPECT_EQ(installed, 0);
  sink.ShowFinishPage();
  sink.MarkInstallFinished();
  RunUiPosts(f);
  EXPECT_EQ(installed, 1);
  EXPECT_EQ(f.window->VisiblePage(), 3);
  EXPECT_TRUE(f.window->InstallFinished());
}

TEST(ExePageTest, AFailureShowsItsReasonAndTheWayOn) {
  const std::wstring item = std::wstring(L"D:") + kPathSeparator + L"TazelTool" + kPathSeparator +
                            L"tazel.exe";
  struct Case {
    InstallFailure failure;
    std::wstring text;
  } cases[] = {
      // 无法下载安装包，请检查网络后重试
      {{InstallFailureReason::kPackageUnreachable, L""},
       L"\u65e0\u6cd5\u4e0b\u8f7d\u5b89\u88c5\u5305\uff0c\u8bf7\u68c0\u67e5\u7f51\u7edc\u540e"
       L"\u91cd\u8bd5"},
      // 安装包不完整或已损坏，请重试
      {{InstallFailureReason::kPackageUnusable, L""},
       L"\u5b89\u88c5\u5305\u4e0d\u5b8c\u6574\u6216\u5df2\u635f\u574f\uff0c\u8bf7\u91cd\u8bd5"},
      // 无法写入，请检查磁盘空间和权限：<item>
      {{InstallFailureReason::kWriteFailed, item},
       L"\u65e0\u6cd5\u5199\u5165\uff0c\u8bf7\u68c0\u67e5\u78c1\u76d8\u7a7a\u95f4\u548c\u6743"
       L"\u9650\uff1a" + item},
      // 代理服务器需要身份验证
      {{InstallFailureReason::kProxyAuthRequired, L""},
       L"\u4ee3\u7406\u670d\u52a1\u5668\u9700\u8981\u8eab\u4efd\u9a8c\u8bc1"},
      // 磁盘空间不足：需要 151 MB，可用 20 MB (need rounded up, free down)
      {{InstallFailureReason::kDiskFull, L"", (150u << 20) + 1, (21u << 20) - 1},
       L"\u78c1\u76d8\u7a7a\u95f4\u4e0d\u8db3\uff1a\u9700\u8981 151 MB\uff0c\u53ef\u7528 20 MB"},
      // Below 10 MB with one decimal: 需要 3.0 MB，可用 0.8 MB (900 KB free).
      {{InstallFailureReason::kDiskFull, L"", 3u << 20, 900u << 10},
       L"\u78c1\u76d8\u7a7a\u95f4\u4e0d\u8db3\uff1a\u9700\u8981 3.0 MB\uff0c\u53ef\u7528 0.8 MB"},
      {{InstallFailureReason::kDiskFull, L"", (9u << 20) + (97u << 20) / 100, 0},
       L"\u78c1\u76d8\u7a7a\u95f4\u4e0d\u8db3\uff1a\u9700\u8981 10.0 MB\uff0c\u53ef\u7528 0.0 MB"},
  };
  for (const Case& c : cases) {
    ExePageFixture f;
    ASSERT_NE(f.Open(), nullptr);
    f.Click(L"installPage");
    EXPECT_FALSE(Visible(f, L"btn_retry"));
    // The download had got somewhere: its line goes with the failure.
    f.jobs[0].sink->ShowDownloadProgress(10, 100 << 20, 20 << 20, 1 << 20);
    RunUiPosts(f);
    EXPECT_TRUE(Visible(f, L"progress_detail"));
    f.jobs[0].sink->ShowInstallFailed(c.failure);
    RunUiPosts(f);
    EXPECT_FALSE(Visible(f, L"progress_detail"));
    EXPECT_EQ(f.Find(L"progress_msg")->GetText(), c.text);
    EXPECT_EQ(f.Find(L"progress_msg")->ToolTip(), c.failure.item);
    EXPECT_EQ(f.window->VisiblePage(), 2);
    EXPECT_TRUE(Visible(f, L"btn_retry"));
    EXPECT_TRUE(Visible(f, L"btn_close"));
    EXPECT_EQ(f.Find(L"btn_retry")->GetText(), L"\u91cd\u8bd5");   // 重试
    EXPECT_EQ(f.Find(L"btn_close")->GetText(), L"\u5173\u95ed");   // 关闭
    EXPECT_FALSE(f.window->InstallFinished());
  }
}

// A full disk offers the way back to the custom page, which from then on
// warns of a folder whose volume has less room than the package needs.
TEST(ExePageTest, AFullDiskLeadsBackToTheCustomPageWhichWarns) {
  ExePageFixture f;
  std::uint64_t freeBytes = 900u << 10;
  f.services.freeSpaceBytes = [&freeBytes](const std::wstring&) {
    return std::optional<std::uint64_t>(freeBytes);
  };
  ASSERT_NE(f.Open(), nullptr);
  const std::wstring usual = f.Find(L"savepath_msg")->GetText();
  f.Click(L"installPage");
  f.jobs[0].sink->ShowInstallFailed({InstallFailureReason::kPackageUnreachable, L""});
  RunUiPosts(f);
  EXPECT_FALSE(Visible(f, L"btn_change")) << "only a full disk offers another folder";
  f.Click(L"btn_retry");
  f.jobs[1].sink->ShowInstallFailed({InstallFailureReason::kDiskFull, L"", 3u << 20, 900u << 10});
  RunUiPosts(f);
  ASSERT_TRUE(Visible(f, L"btn_change"));
  EXPECT_EQ(f.Find(L"btn_change")->GetText(), L"\u66f4\u6539\u5b89\u88c5\u4f4d\u7f6e");  // 更改安装位置
  f.Click(L"btn_change");
  EXPECT_EQ(f.window->VisiblePage(), 1);
  // 此处空间不足：需要 3.0 MB，可用 0.8 MB。请选择其他文件夹。
  EXPECT_EQ(f.Find(L"savepath_msg")->GetText(),
            L"\u6b64\u5904\u7a7a\u95f4\u4e0d\u8db3\uff1a\u9700\u8981 3.0 MB\uff0c\u53ef\u7528 0.8 MB"
            L"\u3002\u8bf7\u9009\u62e9\u5176\u4ed6\u6587\u4ef6\u5939\u3002");
  // A folder with room: the usual text, and the install goes on from there.
  freeBytes = 5u << 20;
  f.pickResult = std::wstring(L"other");
  f.Click(L"btn_selpath");
  EXPECT_EQ(f.Find(L"savepath_msg")->GetText(), usual);
  f.Click(L"installPage");
  ASSERT_EQ(f.jobs.size(), 3u);
  EXPECT_EQ(f.jobs[2].context.installDir.rfind(L"other", 0), 0u);
  EXPECT_EQ(f.window->VisiblePage(), 2);
  EXPECT_FALSE(Visible(f, L"btn_change"));
}

TEST(ExePageTest, RetryRunsTheJobAgainInTheSameWindow) {
  ExePageFixture f;
  ASSERT_NE(f.Open(), nullptr);
  f.Click(L"installPage");
  f.jobs[0].sink->ShowInstallFailed({InstallFailureReason::kPackageUnreachable, L""});
  RunUiPosts(f);
  f.Click(L"btn_retry");
  // Raised on the control directly, because the first click has hidden the button and Click would
  // fail to find it. Without a guard in the handler this would start a third job.
  f.Find(L"btn_retry")->RaiseEvent(tk::EventType::kClick);  // a late second click
  // A new run with its own "install", its own job and stop flag; the
  // buttons go until the new run fails too.
  EXPECT_EQ(LaterNodes(f), (std::vector<std::string>{"install", "install"}));
  ASSERT_EQ(f.jobs.size(), 2u);
  // Each run needs its own flag: with a shared one, a stop meant for one run would also reach the
  // other.
  EXPECT_NE(f.jobs[1].cancel, f.jobs[0].cancel);
  EXPECT_EQ(f.jobs[1].context.installDir, f.jobs[0].context.installDir);
  EXPECT_FALSE(Visible(f, L"btn_retry"));
  EXPECT_EQ(f.window->VisiblePage(), 2);
  // The failure text gives way to the progress text again.
  EXPECT_EQ(f.Find(L"progress_msg")->GetText().substr(0, 4), L"\u6b63\u5728\u5b89\u88c5");
  f.jobs[1].sink->ShowFinishPage();
  f.jobs[1].sink->MarkInstallFinished();
  RunUiPosts(f);
  EXPECT_EQ(f.window->VisiblePage(), 3);
  EXPECT_TRUE(f.window->InstallFinished());
}

TEST(ExePageTest, CloseAfterAFailureEndsWithOneIclose) {
  ExePageFixture f;
  ASSERT_NE(f.Open(), nullptr);
  f.Click(L"installPage");
  f.jobs[0].sink->ShowInstallFailed({InstallFailureReason::kPackageUnusable, L""});
  RunUiPosts(f);
  f.Click(L"btn_close");
  // The window and its button are still there, since the deletion waits for the clock.
  f.Click(L"btn_close");  // a second click while the window goes
  EXPECT_EQ(f.OpenPopups(), 0);
  EXPECT_EQ(LaterNodes(f), (std::vector<std::string>{"install", "iclose"}));
  f.Advance(300);
  EXPECT_TRUE(f.windowDeleted);
  // More than one request to quit does no harm here, but none at all would leave the message loop
  // running without a window.
  EXPECT_GE(f.quits, 1);
  EXPECT_EQ(f.callsAfterDelete, 0);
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
  // The owner is usable as soon as the popup is answered, while the popup itself is gone only once
  // its 300 ms have passed.
  EXPECT_TRUE(f.Host()->enabled);
  f.Advance(300);
  EXPECT_EQ(f.window->QuitPopup(), nullptr);
  EXPECT_FALSE(f.Host()->destroyed);
  // Asking does not pause or stop the job. After "cancel" the page, the events and the stop flag
  // are what they were before.
  EXPECT_EQ(f.window->VisiblePage(), 2);
  EXPECT_EQ(LaterNodes(f), std::vector<std::string>{"install"});
  EXPECT_FALSE(f.jobs[0].cancel->IsCancelled());
  EXPECT_EQ(f.quits, 0);
}

TEST(ExePageTest, ConfirmingStopsTheJobAtOnceAndSendsOneIclose) {
  ExePageFixture f;
  ASSERT_NE(f.Open(), nullptr);
  f.Click(L"installPage");
  // Click reaches visible controls only and the progress page shows no close button, so another
  // page is brought up while the job is still pending.
  f.window->ShowPage(0);
  f.Click(L"closebtn");
  MessageWnd* popup = f.window->QuitPopup();
  ASSERT_NE(popup, nullptr);
  tk::Control* ok = popup->FindControl(L"btn_ok");
  ok->RaiseEvent(tk::EventType::kClick);
  // The job is told at once, not when the window goes.
  EXPECT_TRUE(f.jobs[0].cancel->IsCancelled());
  EXPECT_TRUE(f.Host()->enabled);
  // A second click on "确定" while the popup fades out does nothing.
  ok->RaiseEvent(tk::EventType::kClick);
  // A third confirmation, this time past the button. All three together may add one "iclose".
  f.window->ConfirmQuit();
  EXPECT_EQ(LaterNodes(f), (std::vector<std::string>{"install", "iclose"}));
  // The parent is the first event, not the latest one, although "install" was sent in between.
  EXPECT_EQ(f.events.back().father, "inst");
  // A failure the cancelled job still reports changes nothing.
  f.jobs[0].sink->ShowInstallFailed({InstallFailureReason::kPackageUnreachable, L""});
  RunUiPosts(f);
  EXPECT_FALSE(Visible(f, L"btn_retry"));
  // Stopping one millisecond short pins the delay: the quit comes at 300 ms and not before.
  f.Advance(299);
  EXPECT_EQ(f.quits, 0);
  f.Advance(1);
  EXPECT_GE(f.quits, 1);
  EXPECT_TRUE(f.windowDeleted);
  EXPECT_EQ(f.callsAfterDelete, 0);
}

TEST(ExePageTest, AfterTheFinishClosingNeedsNoConfirmation) {
  ExePageFixture f;
  ASSERT_NE(f.Open(), nullptr);
  // Called on the window itself and not through a sink, so no posted task has to run first.
  f.window->MarkInstallFinished();
  f.window->ShowFinishPage();
  f.Click(L"closebtn");
  EXPECT_EQ(f.OpenPopups(), 0);
  // Closing without a question still takes its 300 ms before the quit.
  EXPECT_EQ(f.quits, 0);
  f.Advance(300);
  EXPECT_GE(f.quits, 1);
  // Destroyed synchronously, as on Win32: the window was deleted inside
  // the call and nothing touched it afterwards.
  EXPECT_TRUE(f.windowDeleted);
  EXPECT_EQ(f.callsAfterDelete, 0);
  // Closing after a finished installation is not an abandoned one, so no "iclose" is sent.
  EXPECT_TRUE(LaterNodes(f).empty());
}

TEST(ExePageTest, FinishButtonStartsTheProductAndEnds) {
  ExePageFixture f;
  ASSERT_NE(f.Open(), nullptr);
  f.window->ShowFinishPage();
  f.Click(L"openmain");
  ASSERT_EQ(f.launches.size(), 1u);
  const std::wstring dir = f.window->Context().installDir;
  // The name is appended without a separator, which works because installDir ends in one.
  EXPECT_EQ(f.launches[0].first, dir + kMainExe);
  EXPECT_EQ(f.launches[0].second, dir);
  // The quit comes with the click itself, without any advance of the clock, unlike the close
  // button's.
  EXPECT_EQ(f.quits, 1);
  EXPECT_TRUE(LaterNodes(f).empty());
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
  // The product folder is added to what was picked, not to the current directory, so the second
  // round gives Apps and one TazelTool again instead of nesting another.
  for (int round = 0; round < 2; ++round) {  // picking the same folder twice
    f.pickResult = L"D:" + sep + L"Apps";
    f.Click(L"btn_selpath");
    EXPECT_EQ(f.window->Context().installDir, L"D:" + sep + L"Apps" + sep + L"TazelTool" + sep);
  }
  EXPECT_EQ(f.Find(L"savepath")->GetText(), f.window->Context().installDir);
  // A root comes back from the picker with its separator ("D:\\", "/"):
  // no second one is added.
  f.pickResult = L"D:" + sep;
  f.Click(L"btn_selpath");
  EXPECT_EQ(f.window->Context().installDir, L"D:" + sep + L"TazelTool" + sep);
  // Two rounds and the root make three; the cancelled dialog changes no directory.
  EXPECT_EQ(f.currentDirectories.size(), 3u);
}

// A folder known before the user picks (the command line's, or an earlier
// installation's) is the install directory itself, shown and installed to;
// picking afterwards works as ever.
TEST(ExePageTest, ProposedFolderIsUsedAsItIs) {
  ExePageFixture f;
  const std::wstring sep = kPathSeparator;
  const std::wstring earlier = L"E:" + sep + L"Tools" + sep + L"Tazel" + sep;
  f.services.previousInstallDir = earlier;
  ASSERT_NE(f.Open(), nullptr);
  // No product folder is appended here: the path still ends in Tazel and not in Tazel plus
  // TazelTool.
  EXPECT_EQ(f.window->Context().installDir, earlier);
  EXPECT_EQ(f.Find(L"savepath")->GetText(), earlier);
  EXPECT_EQ(f.Find(L"savepath")->ToolTip(), earlier);
  f.Click(L"installPage");  // the box is ticked from the start
  ASSERT_EQ(f.jobs.size(), 1u);
  EXPECT_EQ(f.jobs[0].context.installDir, earlier);

  // The same folder now arrives as the requested one. It is replaced by the later pick, which does
  // get the product folder appended.
  ExePageFixture g;
  g.services.requestedInstallDir = earlier;
  ASSERT_NE(g.Open(), nullptr);
  g.Click(L"opt_custom");
  g.pickResult = L"D:" + sep + L"Apps";
  g.Click(L"btn_selpath");
  EXPECT_EQ(g.window->Context().installDir, L"D:" + sep + L"Apps" + sep + L"TazelTool" + sep);
}

}  // namespace

namespace {

// A named or picked folder that cannot be an install folder keeps the user
// on the custom page with the reason; nothing is sent or started until a
// folder that can is picked.
TEST(ExePageTest, RefusedFolderKeepsTheUserOnTheCustomPage) {
  ExePageFixture f;
  const std::wstring sep = kPathSeparator;
  const std::wstring named = L"E:" + sep + L"Home" + sep;
  f.services.requestedInstallDir = named;
  std::vector<std::wstring> judged;
  f.services.judgeInstallFolder = [&judged, named](const std::wstring& dir) {
    judged.push_back(dir);
    return dir == named ? FolderRefusal::kHomeFolder : FolderRefusal::kNone;
  };
  ASSERT_NE(f.Open(), nullptr);
  // A refusal does not clear the folder. It stays in the context, and the reason takes the place
  // of the line about disk space, already when the window opens.
  EXPECT_EQ(f.window->Context().installDir, named);
  // 无法安装到此文件夹：它是用户的主文件夹。请选择其他文件夹。
  const std::wstring refusal =
      L"\u65e0\u6cd5\u5b89\u88c5\u5230\u6b64\u6587\u4ef6\u5939\uff1a\u5b83\u662f\u7528\u6237\u7684"
      L"\u4e3b\u6587\u4ef6\u5939\u3002\u8bf7\u9009\u62e9\u5176\u4ed6\u6587\u4ef6\u5939\u3002";
  EXPECT_EQ(f.Find(L"savepath_msg")->GetText(), refusal);
  f.Click(L"installPage");
  // The click came from the first page and leads to the custom page, where another folder can be
  // picked, instead of to the progress page.
  EXPECT_EQ(f.window->VisiblePage(), 1);
  EXPECT_TRUE(f.jobs.empty());
  EXPECT_EQ(LaterNodes(f), std::vector<std::string>{});

  f.pickResult = L"D:" + sep + L"Apps";
  f.Click(L"btn_selpath");
  // An accepted pick brings the line about disk space back, so no old reason stays on the page.
  EXPECT_EQ(f.Find(L"savepath_msg")->GetText(),
            L"\u6240\u9700\u7a7a\u95f4\uff1a108MB \u53ef\u7528\u7a7a\u95f4\uff1a37.52 GB");
  f.Click(L"installPage");
  ASSERT_EQ(f.jobs.size(), 1u);
  EXPECT_EQ(f.jobs[0].context.installDir, L"D:" + sep + L"Apps" + sep + L"TazelTool" + sep);
  // The path judged last is the complete one, product folder included, and the job receives
  // exactly that path.
  EXPECT_EQ(judged.back(), f.jobs[0].context.installDir);

  // The default folder and an earlier installation's are not judged here.
  ExePageFixture g;
  // This judge would refuse every folder, so a job that starts shows that its verdict does not
  // count for the default folder.
  g.services.judgeInstallFolder = [](const std::wstring&) { return FolderRefusal::kForeignContent; };
  ASSERT_NE(g.Open(), nullptr);
  g.Click(L"installPage");
  EXPECT_EQ(g.jobs.size(), 1u);
}

}  // namespace

// Unattended (--silent-with-progress): the install starts with the window,
// its events as a silent run's, and the window ends by itself after the
// finish page or a failure, which it shows without asking anything.
TEST(ExePageTest, UnattendedInstallsAtOnceAndEndsByItself) {
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "a failure" : "the finish");
    ExePageFixture f;
    f.services.unattended = true;
    ASSERT_NE(f.Open(), nullptr);
    ASSERT_EQ(f.events.size(), 2u);
    EXPECT_EQ(f.events[0].node, "inst");
    EXPECT_EQ(f.events[0].delayMs, 0);
    EXPECT_EQ(f.events[1].node, "install");
    EXPECT_EQ(f.window->VisiblePage(), 2);
    ASSERT_EQ(f.jobs.size(), 1u);
    InstallReportSink& sink = *f.jobs[0].sink;
    int hold = 0;
    if (fails) {
      sink.ShowInstallFailed({InstallFailureReason::kPackageUnreachable, L""});
      RunUiPosts(f);
      EXPECT_FALSE(Visible(f, L"fail_buttons"));
      hold = 4000;
    } else {
      sink.ShowFinishPage();
      sink.MarkInstallFinished();
      RunUiPosts(f);
      EXPECT_EQ(f.window->VisiblePage(), 3);
      hold = 1500;
    }
    f.Advance(hold - 1);
    EXPECT_FALSE(f.windowDeleted);
    f.Advance(1);
    EXPECT_GE(f.quits, 1);
    EXPECT_TRUE(f.windowDeleted);
    EXPECT_EQ(f.callsAfterDelete, 0);
    EXPECT_EQ(f.events.size(), 2u) << "no iclose: nobody quit";
  }
}

// A stop from outside (a signal) is a confirmed quit, the open popup
// answered for the user; after the finish it only closes the window.
TEST(ExePageTest, AStopFromOutsideQuitsOrCloses) {
  ExePageFixture f;
  ASSERT_NE(f.Open(), nullptr);
  f.Click(L"installPage");
  f.window->OnCloseRequest();
  ASSERT_EQ(f.OpenPopups(), 1);
  f.window->StopFromOutside();
  EXPECT_EQ(f.OpenPopups(), 0);
  f.window->StopFromOutside();
  EXPECT_TRUE(f.jobs[0].cancel->IsCancelled());
  EXPECT_EQ(LaterNodes(f), (std::vector<std::string>{"install", "iclose"}));
  f.Advance(300);
  EXPECT_TRUE(f.windowDeleted);
  EXPECT_EQ(f.callsAfterDelete, 0);

  ExePageFixture finished;
  ASSERT_NE(finished.Open(), nullptr);
  finished.window->ShowFinishPage();
  finished.window->MarkInstallFinished();
  finished.window->StopFromOutside();
  finished.Advance(0);
  EXPECT_TRUE(finished.windowDeleted);
  EXPECT_TRUE(LaterNodes(finished).empty());
}
