#include "ui/exe_page_wnd.h"

#include <chrono>
#include <thread>
#include <utility>

#include "product/install_folder.h"
#include "product/profile.h"
#include "stats/install_identity.h"
#include "sys/os.h"
#include "sys/path.h"
#include "sys/text.h"
#include "toolkit/core/control.h"
#include "toolkit/core/label.h"
#include "toolkit/core/progress.h"
#include "toolkit/core/rich_edit.h"
#include "ui/progress_text.h"
#include "ui/window_report_sink.h"

namespace {

constexpr int kWelcomePage = 0;
constexpr int kCustomPage = 1;
constexpr int kProgressPage = 2;
constexpr int kFinishPage = 3;
constexpr int kLicensePage = 4;
constexpr std::chrono::milliseconds kCloseDelay(300);
constexpr int kFirstEventDelayMs = 1000;
// An unattended window keeps its finish page, or its failure, on screen
// this long before it goes by itself.
constexpr std::chrono::milliseconds kUnattendedFinishHold(1500);
constexpr std::chrono::milliseconds kUnattendedFailureHold(4000);

// Why the custom page refuses the folder, in the window's language.
std::wstring FolderRefusalText(FolderRefusal refusal) {
  switch (refusal) {
    case FolderRefusal::kNone:
      break;
    case FolderRefusal::kNotAbsolute:
      return L"\u8def\u5f84\u4e0d\u5b8c\u6574";  // 路径不完整
    case FolderRefusal::kDriveRoot:
      return L"\u5b83\u662f\u78c1\u76d8\u7684\u6839\u76ee\u5f55";  // 它是磁盘的根目录
    case FolderRefusal::kHomeFolder:
      return L"\u5b83\u662f\u7528\u6237\u7684\u4e3b\u6587\u4ef6\u5939";  // 它是用户的主文件夹
    case FolderRefusal::kSystemFolder:
      return L"\u5b83\u662f\u7cfb\u7edf\u7684\u6587\u4ef6\u5939";  // 它是系统的文件夹
    case FolderRefusal::kLink:
      return L"\u5b83\u662f\u6307\u5411\u522b\u5904\u7684\u94fe\u63a5";  // 它是指向别处的链接
    case FolderRefusal::kNotAFolder:
      return L"\u5b83\u4e0d\u662f\u6587\u4ef6\u5939";  // 它不是文件夹
    case FolderRefusal::kForeignContent:
      return L"\u5b83\u4e0d\u662f\u7a7a\u6587\u4ef6\u5939\uff0c\u4e5f\u6ca1\u6709\u5b89\u88c5\u8fc7\u672c\u4ea7\u54c1";  // 它不是空文件夹，也没有安装过本产品
  }
  return {};
}

}  // namespace

ExePageWnd::ExePageWnd(tk::Toolkit& toolkit, ExePageServices services)
    : toolkit_(toolkit), services_(std::move(services)) {}

ExePageWnd::~ExePageWnd() = default;

std::wstring ExePageWnd::WindowClassName() const { return kWindowClassName; }

std::wstring ExePageWnd::SkinFolder() const { return kSkinFolder; }

void ExePageWnd::OnWindowInit() {
  FillInstallIdentity(services_.identity, context_);

  // The first event goes out a second later; the sender keeps its own copy.
  // Unattended, the install follows at once, as in a silent run.
  services_.sendStat(context_, "inst", "", services_.unattended ? 0 : kFirstEventDelayMs);

  context_.installDir = InitialInstallDir(services_.requestedInstallDir, services_.previousInstallDir,
                                          services_.identity.localAppData);
  // The earlier installation's folder was judged when it was looked up, and
  // the default is the product's own folder; a named one is judged here.
  judgeFolder_ = !services_.requestedInstallDir.empty();

  maintab_ = FindControl(L"maintab");
  progress_ = dynamic_cast<tk::Progress*>(FindControl(L"progress"));
  progressMsg_ = FindControl(L"progress_msg");
  progressDetail_ = FindControl(L"progress_detail");  // optional in the skin
  if (tk::Control* name = FindControl(L"setup_name_pg1")) name->SetText(kDisplayName);
  if (tk::Control* name = FindControl(L"setup_name_pg4")) name->SetText(kDisplayName);

  ShowInstallLocation();

  if (tk::Control* root = Root()) {
    // The root dies with the window, so the handler never outlives it.
    root->AttachBubbledEvent(tk::EventType::kClick,
                             [this](const tk::EventArgs& args) { return OnControlClick(args); });
  }
  SetIcon(108);
  // The folder named on the command line was judged before the window
  // opened.
  if (services_.unattended) RunInstall();
}

void ExePageWnd::OnFinalMessage() {
  // The installer window is the program: once it is gone, the UI ends.
  if (services_.ui) services_.ui->Quit();
  tk::Window::OnFinalMessage();
}

void ExePageWnd::ShowPage(int index) {
  if (!maintab_) return;
  for (int k = 0; k < maintab_->ChildCount(); ++k) maintab_->ChildAt(k)->SetVisible(k == index);
}

int ExePageWnd::VisiblePage() const {
  if (!maintab_) return -1;
  for (int k = 0; k < maintab_->ChildCount(); ++k) {
    if (maintab_->ChildAt(k)->IsVisible()) return k;
  }
  return -1;
}

void ExePageWnd::UpdateInstallLocation() {
  context_.installDir = AppendProductFolder(context_.installDir);
  ShowInstallLocation();
}

void ExePageWnd::ShowInstallLocation() {
  if (tk::Control* path = FindControl(L"savepath")) {
    path->SetText(context_.installDir);
    path->SetToolTip(context_.installDir);
  }
  if (tk::Control* message = FindControl(L"savepath_msg")) {
    const FolderRefusal refusal = JudgeChosenFolder();
    if (refusal != FolderRefusal::kNone) {
      // 无法安装到此文件夹：%s。请选择其他文件夹。
      message->SetText(FormatWideText(L"%s%s%s", L"\u65e0\u6cd5\u5b89\u88c5\u5230\u6b64\u6587\u4ef6\u5939\uff1a",
                                      FolderRefusalText(refusal).c_str(),
                                      L"\u3002\u8bf7\u9009\u62e9\u5176\u4ed6\u6587\u4ef6\u5939\u3002"));
      return;
    }
    // Once a run has found out what the package needs, a folder on a
    // volume with less room says so before the next attempt.
    const std::optional<std::uint64_t> free =
        neededBytes_ > 0 && services_.freeSpaceBytes ? services_.freeSpaceBytes(context_.installDir)
                                                     : std::nullopt;
    if (free && *free < neededBytes_) {
      // 此处空间不足：需要 %s，可用 %s。请选择其他文件夹。
      message->SetText(L"\u6b64\u5904\u7a7a\u95f4\u4e0d\u8db3\uff1a" + RoomText(neededBytes_, *free) +
                       L"\u3002\u8bf7\u9009\u62e9\u5176\u4ed6\u6587\u4ef6\u5939\u3002");
      return;
    }
    // 所需空间：%s 可用空间：%s
    message->SetText(FormatWideText(L"\u6240\u9700\u7a7a\u95f4\uff1a%s \u53ef\u7528\u7a7a\u95f4\uff1a%s",
                                    kRequiredSpace,
                                    services_.freeSpaceText(context_.installDir).c_str()));
  }
}

FolderRefusal ExePageWnd::JudgeChosenFolder() const {
  if (!judgeFolder_ || !services_.judgeInstallFolder) return FolderRefusal::kNone;
  return services_.judgeInstallFolder(context_.installDir);
}

bool ExePageWnd::OnControlClick(const tk::EventArgs& args) {
  const std::wstring& name = args.senderName;
  if (name == L"btn_selpath") {
    PickInstallFolder();
  } else if (name == L"btn_user") {
    ShowLicense();
  } else if (name == L"opt_custom") {
    ShowPage(kCustomPage);
  } else if (name == L"opt_back") {
    ShowPage(kWelcomePage);
  } else if (name == L"closebtn") {
    if (installFinished_) {
      CloseLater(kCloseDelay);
    } else {
      OpenQuitPopup();
    }
  } else if (name == L"installPage") {
    // Nothing happens, and nothing is said, until the agreement is ticked.
    auto* agree = dynamic_cast<tk::CheckBox*>(FindControl(L"opt_user"));
    if (agree && agree->IsSelected()) {
      // A refused folder keeps the user on the custom page, which says why
      // (judged again: the folder may have changed since it was shown).
      if (JudgeChosenFolder() != FolderRefusal::kNone) {
        ShowInstallLocation();
        ShowPage(kCustomPage);
      } else {
        RunInstall();
      }
    }
  } else if (name == L"openmain") {
    LaunchProduct();
  } else if (name == L"btn_retry") {
    // Only a failed job shows the button; the agreement was given then. A
    // click that arrives once the retry has hidden it starts nothing more.
    tk::Control* buttons = FindControl(L"fail_buttons");
    if (!quitting_ && buttons && buttons->IsVisible()) RunInstall();
  } else if (name == L"btn_change") {
    // Back to the custom page, to choose a folder with more room; its
    // install button starts the next run.
    tk::Control* buttons = FindControl(L"fail_buttons");
    if (!quitting_ && buttons && buttons->IsVisible()) {
      ShowInstallLocation();
      ShowPage(kCustomPage);
    }
  } else if (name == L"btn_close") {
    Quit();
  }
  // Handled here: the toolkit's default handling (which would close the
  // window for "closebtn") must not run as well.
  return false;
}

void ExePageWnd::ShowLicense() {
  auto* edit = dynamic_cast<tk::RichEdit*>(FindControl(L"edt_shouquan"));
  if (licenseText_.empty()) {
    licenseText_ = Utf8ToWide(services_.licenseText());
    if (edit) {
      edit->SetText(licenseText_);
      edit->SetRich(true);
    }
  } else if (edit) {
    edit->SetFocus();
  }
  ShowPage(kLicensePage);
}

void ExePageWnd::RunInstall() {
  // Every run has its own "install", so each "error" or "succeed" follows
  // the "install" of its own run.
  services_.sendStat(context_, "install", "inst", 0);
  ShowFailureButtons(false);
  if (progressMsg_ && progress_) {
    // A retry goes on from where the bar stands.
    progressMsg_->SetText(ProgressText(progress_->Value()));
    progressMsg_->SetToolTip(L"");
  }
  ShowPage(kProgressPage);
  jobCancel_ = std::make_shared<CancelFlag>();
  auto sink = std::make_shared<WindowReportSink>(GetWeakPtr(), services_.ui);
  services_.postInstallJob(context_, sink, jobCancel_);
}

void ExePageWnd::ShowFailureButtons(bool show) {
  if (tk::Control* buttons = FindControl(L"fail_buttons")) buttons->SetVisible(show);
  // Shown by the failure that offers it (ShowInstallFailed).
  if (tk::Control* change = FindControl(L"btn_change"); change && !show) change->SetVisible(false);
}

void ExePageWnd::LaunchProduct() {
  const std::wstring program = context_.installDir + MainExecutableName(context_.osBits).wide;
  services_.launch(program, context_.installDir);
  // The window stays; the UI thread's clean-up takes it down.
  services_.ui->Quit();
}

void ExePageWnd::PickInstallFolder() {
  // 选择要安装的文件夹
  std::optional<std::wstring> folder =
      services_.pickFolder(this, L"\u9009\u62e9\u8981\u5b89\u88c5\u7684\u6587\u4ef6\u5939");
  if (!folder) return;
  context_.installDir = WithTrailingSeparator(*folder);
  judgeFolder_ = true;
  UpdateInstallLocation();
  services_.setCurrentDirectory(QueryOwnDirectory());
}

void ExePageWnd::OpenQuitPopup() {
  if (popup_) return;  // one popup at a time
  if (MessageWnd* popup = MessageWnd::Open(toolkit_, this, this)) popup_ = popup->GetWeakPtr();
}

void ExePageWnd::ConfirmQuit() { Quit(); }

void ExePageWnd::StopFromOutside() {
  if (installFinished_) {
    CloseLater(std::chrono::milliseconds(0));
    return;
  }
  // The popup's question has been answered for it.
  if (MessageWnd* popup = popup_.get()) popup->Close(0);
  Quit();
}

void ExePageWnd::CloseLater(std::chrono::milliseconds delay) {
  services_.ui->PostDelayedTask(tk::BindWeak(GetWeakPtr(), [this] {
                                  // The destruction may be synchronous (Win32)
                                  // and delete this window: nothing after it.
                                  services_.ui->Quit();
                                  DestroyWindow();
                                }),
                                delay);
}

void ExePageWnd::Quit() {
  if (quitting_) return;  // one "iclose", however many clicks got here
  quitting_ = true;
  // At once: the download stops now, not when the window is gone.
  if (jobCancel_) jobCancel_->Cancel();
  services_.sendStat(context_, "iclose", "inst", 0);
  services_.ui->PostDelayedTask(tk::BindWeak(GetWeakPtr(), [this] {
                                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                  // The destruction may be synchronous (Win32)
                                  // and delete this window: nothing after it.
                                  services_.ui->Quit();
                                  DestroyWindow();
                                }),
                                kCloseDelay);
}

bool ExePageWnd::HandleWindowMessage(const tk::WindowMessage& message, std::intptr_t& result) {
  if (message.code == tk::kCloseMessage && !installFinished_) {
    OpenQuitPopup();
    result = 0;
    return true;
  }
  // Once the installation has finished the window closes; its last
  // message ends the UI loop (OnFinalMessage).
  return false;
}

void ExePageWnd::DestroyWindow() {
  if (Host()) Host()->Destroy();
}

void ExePageWnd::ShowProgress(double value, const std::wstring& text) {
  if (progress_) progress_->SetValue(value);
  if (progressMsg_) progressMsg_->SetText(text);
}

void ExePageWnd::ShowDownloadStatus(const std::wstring& line) {
  if (progressDetail_) {
    progressDetail_->SetText(line);
    // Hidden when empty, so that a failure's buttons keep their place.
    progressDetail_->SetVisible(!line.empty());
  }
  if (progress_) progress_->SetAttribute(L"accessiblename", line);
}

void ExePageWnd::ShowFinishPage() {
  if (services_.installed) services_.installed();
  ShowPage(kFinishPage);
}

void ExePageWnd::MarkInstallFinished() {
  installFinished_ = true;
  if (services_.unattended) CloseLater(kUnattendedFinishHold);
}

void ExePageWnd::ShowInstallFailed(const InstallFailure& failure) {
  if (quitting_) return;
  ShowDownloadStatus(std::wstring());
  if (progressMsg_) {
    progressMsg_->SetText(InstallFailedText(failure));
    // A long path is cut on the page; the tooltip holds it whole.
    progressMsg_->SetToolTip(failure.item);
  }
  if (services_.unattended) {
    // Nobody is there to choose: the failure stays a moment, then the
    // window goes and the exit code tells it.
    CloseLater(kUnattendedFailureHold);
    return;
  }
  ShowFailureButtons(true);
  if (failure.reason == InstallFailureReason::kDiskFull) neededBytes_ = failure.neededBytes;
  // Too little room here: another folder may have it.
  if (tk::Control* change = FindControl(L"btn_change")) {
    change->SetVisible(failure.reason == InstallFailureReason::kDiskFull);
  }
  // Trying again cannot make an older release newer: only 关闭 is offered.
  if (tk::Control* retry = FindControl(L"btn_retry")) {
    retry->SetVisible(failure.reason != InstallFailureReason::kNewerInstalled);
  }
}
