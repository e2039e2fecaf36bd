#include "ui/message_wnd.h"

#include "product/profile.h"
#include "toolkit/core/control.h"

namespace {

// The popup's window style: caption, system menu, sizing frame and
// minimise box (the skin draws the visible frame).
constexpr unsigned kPopupStyle = 0x00CE0000;

}  // namespace

MessageWnd::MessageWnd(tk::Window* owner, QuitConfirmation* confirmation)
    : confirmation_(confirmation), owner_(owner->GetWeakPtr()) {}

std::wstring MessageWnd::SkinFolder() const { return kSkinFolder; }

MessageWnd* MessageWnd::Open(tk::Toolkit& toolkit, tk::Window* owner,
                             QuitConfirmation* confirmation) {
  auto* popup = new MessageWnd(owner, confirmation);
  tk::WindowCreateParams params;
  params.title = L"info";
  params.style = kPopupStyle;
  params.layered = true;
  if (!popup->Create(toolkit, owner, params)) {
    delete popup;
    return nullptr;
  }
  popup->CenterWindow();
  popup->ShowModal();
  return popup;
}

void MessageWnd::OnWindowInit() {
  if (tk::Control* title = FindControl(L"title")) {
    title->SetText(L"\u60a8\u786e\u5b9a\u8981\u9000\u51fa\u5b89\u88c5\u5417\uff1f");  // 您确定要退出安装吗？
  }
  // The safe answer has the focus, so an Enter meant for the page behind
  // cannot end the installation: Enter cancels until the user moves to
  // "确定".
  if (tk::Control* cancel = FindControl(L"btn_cancel")) cancel->SetFocus();
  if (tk::Control* root = Root()) {
    root->AttachBubbledEvent(tk::EventType::kClick,
                             [this](const tk::EventArgs& args) { return OnClick(args); });
  }
}

bool MessageWnd::OnClick(const tk::EventArgs& args) {
  // Fading out, the popup has answered already: a second click on "确定"
  // must not confirm twice.
  if (IsClosing()) return true;
  if (args.senderName == L"closebtn" || args.senderName == L"btn_cancel") {
    Close(0);
  } else if (args.senderName == L"btn_ok") {
    Close(1);
    if (owner_ && confirmation_) confirmation_->ConfirmQuit();
  }
  // Let the toolkit's default handling see it too: its close of
  // "closebtn" comes second and is harmless.
  return true;
}
