// The quit confirmation popup: "您确定要退出安装吗？" with OK and Cancel.
//
// Thread: UI thread. Ownership: allocated with new by its opener; the
// toolkit deletes it after its last message. It keeps only a weak link to
// the window that opened it.
#pragma once

#include <string>

#include "toolkit/base/weak_ptr.h"
#include "toolkit/core/window.h"

// What the popup asks of the window that opened it.
class QuitConfirmation {
 public:
  virtual ~QuitConfirmation() = default;
  virtual void ConfirmQuit() = 0;
};

class MessageWnd : public tk::Window {
 public:
  // `owner` is the window that is disabled while the popup is open; its
  // ConfirmQuit runs when the user confirms, if it still exists then.
  MessageWnd(tk::Window* owner, QuitConfirmation* confirmation);

  // Creates, centres and shows the popup modal to `owner`, without
  // blocking. Null when the layout cannot be loaded (the toolkit has
  // reported it; the owner stays enabled). The popup deletes itself.
  static MessageWnd* Open(tk::Toolkit& toolkit, tk::Window* owner, QuitConfirmation* confirmation);

  // Expires when the popup is deleted.
  tk::WeakPtr<MessageWnd> GetWeakPtr() const { return weakFactory_.GetWeakPtr(); }

  std::wstring WindowClassName() const override { return L"message"; }
  std::wstring SkinFolder() const override;
  std::wstring SkinFile() const override { return L"popwnd.xml"; }
  void OnWindowInit() override;

 private:
  bool OnClick(const tk::EventArgs& args);

  // Used only while the owner lives.
  QuitConfirmation* confirmation_;
  tk::WeakPtr<tk::Window> owner_;
  tk::WeakPtrFactory<MessageWnd> weakFactory_{this};
};
