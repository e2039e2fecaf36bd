#include "ui/exe_page_wnd.h"

#include <chrono>
#include <thread>
#include <utility>

#include "app/profile.h"
#include "net/machine_identity.h"
#include "sys/os.h"
#include "sys/path.h"
#include "sys/text.h"
#include "toolkit/core/control.h"
#include "toolkit/core/label.h"
#include "toolkit/core/progress.h"
#include "toolkit/core/rich_edit.h"
#include "ui/install_location.h"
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

// The installer's file name without its last extension.
std::wstring StripExtension(const std::wstring& name) {
  std::size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos ? name : name.substr(0, dot);
}

}  // namespace

ExePageWnd::ExePageWnd(tk::Toolkit& toolkit, ExePageServices services)
    : toolkit_(toolkit), services_(std::move(services)) {}

ExePageWnd::~ExePageWnd() = default;

std::wstring ExePageWnd::WindowClassName() const { return kWindowClassName; }

std::wstring ExePageWnd::SkinFolder() const { return kProductIdW; }

void FillInstallIdentity(const IdentityInputs& identity, InstallContext& context) {
  context.machineId = identity.machineId;
  context.osBits = identity.osBits;
  const std::wstring& fileName = identity.ownFileName;
  context.setupName = WideToCp936(StripExtension(fileName));
  context.pos = InstallerNameTokenOf(fileName, 1);
  context.osName = identity.osName;
  context.setupVersion = identity.ownFileVersion;
  context.appVer = context.setupVersion;
  context.appId = kProductId;
  context.bdvid = InstallerNameTokenOf(fileName, 2);
}

void ExePageWnd::OnWindowInit() {
  FillInstallIdentity(services_.identity, context_);

  // The first event goes out a second later; the sender keeps its own copy.
  services_.sendStat(context_, "inst", "", kFirstEventDelayMs);

  // A folder named on the command line, or the one an earlier
  // installation went to, is the install directory itself; otherwise the
  // product folder goes below the default location.
  const std::wstring& proposed = services_.proposedInstallDir;
  context_.installDir = proposed.empty() ? DefaultInstallBase(services_.identity.localAppData) : proposed;

  maintab_ = FindControl(L"maintab");
  progress_ = dynamic_cast<tk::Progress*>(FindControl(L"progress"));
  progressMsg_ = FindControl(L"progress_msg");
  progressDetail_ = FindControl(L"progress_detail");  // optional in the skin
  if (tk::Control* name = FindControl(L"setup_name_pg1")) name->SetText(kDisplayName);
  if (tk::Control* name = FindControl(L"setup_name_pg4")) name->SetText(kDisplayName);

  if (proposed.empty()) {
    UpdateInstallLocation();
  } else {
    ShowInstallLocation();
  }

  if (tk::Control* root = Root()) {
    // The root dies with the window, so the handler never outlives it.
    root->AttachBubbledEvent(tk::EventType::kClick,
                             [this](const tk::EventArgs& args) { return OnControlClick(args); });
  }
  SetIcon(108);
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
    // 所需空间：%s 可用空间：%s
    message->SetText(FormatWideText(L"\u6240\u9700\u7a7a\u95f4\uff1a%s \u53ef\u7528\u7a7a\u95f4\uff1a%s",
                                    kRequiredSpace,
                                    services_.freeSpaceText(context_.installDir).c_str()));
  }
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
      services_.ui->PostDelayedTask(tk::BindWeak(GetWeakPtr(), [this] {
                                      // The destruction may be synchronous (Win32)
                                      // and delete this window: nothing after it.
                                      services_.ui->Quit();
                                      DestroyWindow();
                                    }),
                                    kCloseDelay);
    } else {
      OpenQuitPopup();
    }
  } else if (name == L"installPage") {
    // Nothing happens, and nothing is said, until the agreement is ticked.
    auto* agree = dynamic_cast<tk::CheckBox*>(FindControl(L"opt_user"));
    if (agree && agree->IsSelected()) RunInstall();
  } else if (name == L"openmain") {
    LaunchProduct();
  } else if (name == L"btn_retry") {
    // Only a failed job shows the button; the agreement was given then. A
    // click that arrives once the retry has hidden it starts nothing more.
    tk::Control* buttons = FindControl(L"fail_buttons");
    if (!quitting_ && buttons && buttons->IsVisible()) RunInstall();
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
  context_.installDir = PickedLocation(*folder);
  UpdateInstallLocation();
  services_.setCurrentDirectory(QueryOwnDirectory());
}

void ExePageWnd::OpenQuitPopup() {
  if (popup_) return;  // one popup at a time
  if (MessageWnd* popup = MessageWnd::Open(toolkit_, this, this)) popup_ = popup->GetWeakPtr();
}

void ExePageWnd::ConfirmQuit() { Quit(); }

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

void ExePageWnd::MarkInstallFinished() { installFinished_ = true; }

void ExePageWnd::ShowInstallFailed(const InstallFailure& failure) {
  if (quitting_) return;
  ShowDownloadStatus(std::wstring());
  if (progressMsg_) {
    progressMsg_->SetText(InstallFailedText(failure));
    // A long path is cut on the page; the tooltip holds it whole.
    progressMsg_->SetToolTip(failure.item);
  }
  ShowFailureButtons(true);
}
