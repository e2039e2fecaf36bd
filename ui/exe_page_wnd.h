// The installer window: five pages (welcome, custom location, progress,
// finish, licence), the installation's state and identity values, and
// everything the window does in answer to the user and to the install job.
//
// Thread: UI thread only; the job reaches it through WindowReportSink.
// Ownership: allocated with new; the toolkit deletes it after its last
// message, and its destruction ends the UI loop.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "install/install_report.h"
#include "product/install_context.h"
#include "sys/cancel_flag.h"
#include "toolkit/base/task.h"
#include "toolkit/base/weak_ptr.h"
#include "toolkit/core/window.h"
#include "ui/exe_page_services.h"
#include "ui/message_wnd.h"
#include "ui/progress_display.h"

namespace tk {
class Progress;
class Toolkit;
}  // namespace tk

class ExePageWnd : public tk::Window, public ProgressDisplay, public QuitConfirmation {
 public:
  ExePageWnd(tk::Toolkit& toolkit, ExePageServices services);
  ~ExePageWnd() override;

  // --- toolkit hooks ---
  std::wstring WindowClassName() const override;
  bool HandleWindowMessage(const tk::WindowMessage& message, std::intptr_t& result) override;
  void OnWindowInit() override;
  std::wstring SkinFolder() const override;
  std::wstring SkinFile() const override { return L"controls.xml"; }
  void OnFinalMessage() override;

  // --- operations ---
  // Makes page `index` (0..4) the only visible page of "maintab".
  void ShowPage(int index);
  // Completes installDir with the product folder and refreshes the labels.
  void UpdateInstallLocation();
  // Shows installDir and the space it needs in the custom page's labels, or
  // why the folder is refused.
  void ShowInstallLocation();
  // Whether installDir may be installed to: kNone for the default and the
  // earlier installation's folder (judged where they come from).
  FolderRefusal JudgeChosenFolder() const;
  // The click handler of every named control; always returns false.
  bool OnControlClick(const tk::EventArgs& args);
  void ConfirmQuit() override;
  // A stop request from outside (a signal): a confirmed quit before the
  // installation has finished, the window's close after it.
  void StopFromOutside();

  // --- reports of the install job (UI thread) ---
  void ShowProgress(double value, const std::wstring& text) override;
  // In the label under the percentage, and as the bar's accessible name,
  // which screen readers read with its value.
  void ShowDownloadStatus(const std::wstring& line) override;
  void ShowFinishPage() override;
  void MarkInstallFinished() override;
  void ShowInstallFailed(const InstallFailure& failure) override;

  // --- state, for the tests ---
  const InstallContext& Context() const { return context_; }
  bool InstallFinished() const { return installFinished_; }
  bool Quitting() const { return quitting_; }
  const std::wstring& LicenseText() const { return licenseText_; }
  int VisiblePage() const;
  // The open quit popup, or null.
  MessageWnd* QuitPopup() const { return popup_.get(); }
  // Expires when the window is deleted.
  tk::WeakPtr<ExePageWnd> GetWeakPtr() const { return weakFactory_.GetWeakPtr(); }

 private:
  void OpenQuitPopup();
  void PickInstallFolder();
  void ShowLicense();
  // One run of the install job: the "install" event, the install folder,
  // the progress page, the job. What "立即安装" (agreement ticked) and
  // "重试" do.
  void RunInstall();
  void ShowFailureButtons(bool show);
  // Ends the installer: "iclose" (once, however often this is called), the
  // running job cancelled at once, the window gone 300 ms later.
  void Quit();
  void LaunchProduct();
  void DestroyWindow();
  // The window goes `delay` later and the UI loop ends.
  void CloseLater(std::chrono::milliseconds delay);

  tk::Toolkit& toolkit_;
  ExePageServices services_;
  InstallContext context_;
  std::wstring licenseText_;
  bool installFinished_ = false;
  bool quitting_ = false;
  // installDir was named on the command line or picked: judged before use.
  bool judgeFolder_ = false;
  // The room the package needs, once a run has found it out (a full
  // disk); 0 while unknown.
  std::uint64_t neededBytes_ = 0;
  // The running (or last) job's stop flag; null before the first.
  std::shared_ptr<CancelFlag> jobCancel_;
  tk::Control* maintab_ = nullptr;
  tk::Progress* progress_ = nullptr;
  tk::Control* progressMsg_ = nullptr;
  tk::Control* progressDetail_ = nullptr;
  tk::WeakPtr<MessageWnd> popup_;
  tk::WeakPtrFactory<ExePageWnd> weakFactory_{this};
};
