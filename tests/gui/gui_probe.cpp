// gui_probe: the installer's window layout and its quit popup shown through
// the platform's real window host, for the GUI tests and the first-paint
// benchmark. It uses only CreatePlatform and the core, so it builds for
// every platform that has a host.
//
// One line on standard output per observation, flushed at once:
//   painted                         the installer window's first paint is done
//   rect X Y W H                    the installer window on screen (again after moves)
//   control NAME X Y W H            a visible control's screen rectangle
//   hot NAME                        the control under the pointer changed ("-" for none)
//   click NAME                      a click bubbled up to the installer window
//   close request                   the installer window got the close message
//   popup open | popup painted | popup click NAME | popup closed
//   folder PATH | folder cancelled  the folder chooser's answer
//   create failed                   the window could not be made
// The installer window's close button and every close request open the
// popup (modal); its "btn_ok" ends the program 300 ms later; "opt_custom"
// opens the platform's folder chooser.
//
// --exit-after-paint: quit as soon as the first paint is done (benchmark).
// --missing-layout: ask for a layout that is not in the skin (error box).
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "sys/resources.h"
#include "sys/text.h"
#include "toolkit/core/control.h"
#include "toolkit/core/platform.h"
#include "toolkit/core/toolkit.h"
#include "toolkit/core/window.h"

namespace {

void Print(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string RectText(const tk::Rect& r) {
  return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.Width()) +
         " " + std::to_string(r.Height());
}

bool ShownOnScreen(const tk::Control* c) {
  for (; c; c = c->Parent())
    if (!c->IsVisible()) return false;
  return true;
}

// The visible control named `name` (pages hide their copies of a name).
tk::Control* FindVisible(tk::Control* c, const std::wstring& name) {
  if (!c || !c->IsVisible()) return nullptr;
  if (c->Name() == name && ShownOnScreen(c)) return c;
  for (int i = 0; i < c->ChildCount(); ++i)
    if (tk::Control* found = FindVisible(c->ChildAt(i), name)) return found;
  return nullptr;
}

void PrintControls(tk::Window& w, const std::string& prefix,
                   std::initializer_list<const wchar_t*> names) {
  const tk::Rect bounds = w.Host()->Bounds();
  for (const wchar_t* name : names) {
    if (tk::Control* c = FindVisible(w.Root(), name)) {
      tk::Rect r = c->GetPos();
      r = tk::RectFromXYWH(bounds.left + r.left, bounds.top + r.top, r.Width(), r.Height());
      Print(prefix + "control " + WideToUtf8(name) + " " + RectText(r));
    }
  }
}

class InstallerProbe;

class PopupProbe : public tk::Window {
 public:
  explicit PopupProbe(InstallerProbe* owner);
  std::wstring WindowClassName() const override { return L"message"; }
  std::wstring SkinFolder() const override { return L"tazel"; }
  std::wstring SkinFile() const override { return L"popwnd.xml"; }
  void OnWindowInit() override;
  void OnPainted() override;
  void OnFinalMessage() override;

 private:
  tk::WeakPtr<InstallerProbe> owner_;
  bool painted_ = false;
};

class InstallerProbe : public tk::Window {
 public:
  InstallerProbe(tk::Platform& platform, tk::Toolkit& toolkit, tk::MessageLoop& loop,
                 std::wstring layout, bool exitAfterPaint)
      : platform_(platform), toolkit_(toolkit), loop_(loop), layout_(std::move(layout)),
        exitAfterPaint_(exitAfterPaint) {}
  std::wstring WindowClassName() const override { return L"gui_probe"; }
  std::wstring SkinFolder() const override { return L"tazel"; }
  std::wstring SkinFile() const override { return layout_; }

  void OnWindowInit() override {
    Root()->AttachBubbledEvent(tk::EventType::kClick, [this](const tk::EventArgs& args) {
      Print("click " + WideToUtf8(args.senderName));
      if (args.senderName == L"opt_custom") {
        auto folder = platform_.PickFolder(this, L"Choose folder");
        Print(folder ? "folder " + WideToUtf8(*folder) : std::string("folder cancelled"));
      }
      if (args.senderName != L"closebtn") return true;
      OpenPopup();
      return false;  // the popup asks instead of the default close
    });
  }

  bool HandleWindowMessage(const tk::WindowMessage& m, std::intptr_t&) override {
    if (m.code != tk::kCloseMessage) return false;
    Print("close request");
    if (quitConfirmed_) return false;
    OpenPopup();
    return true;
  }

  void OnPainted() override {
    if (painted_) return;
    painted_ = true;
    // From the next turn of the loop: the host replays the ops first.
    Host()->PostDelayed(tk::BindWeak(GetWeakPtr(), [this] {
      Print("painted");
      if (exitAfterPaint_) {
        loop_.Quit();
        return;
      }
      Poll();
    }), 0);
  }

  void OnFinalMessage() override {
    loop_.Quit();
    delete this;
  }

  void ConfirmQuit() {
    quitConfirmed_ = true;
    Host()->PostDelayed(tk::BindWeak(GetWeakPtr(), [this] { Host()->Destroy(); }), 300);
  }

  void PopupGone() { popup_.reset(); }
  tk::WeakPtr<InstallerProbe> GetWeakPtr() const { return weakFactory_.GetWeakPtr(); }
  tk::Toolkit& Kit() { return toolkit_; }

 private:
  void OpenPopup() {
    if (popup_) return;
    auto* popup = new PopupProbe(this);
    if (!popup->Create(toolkit_, this, {L"info", 0x00CE0000, 0, true, {}})) {
      delete popup;
      return;
    }
    popup_ = popup->GetWeakPtr();
    popup->CenterWindow();
    popup->ShowModal();
    Print("popup open");
  }

  // Reports moves and hover changes; the tests read these lines.
  void Poll() {
    const tk::Rect bounds = Host()->Bounds();
    if (!(bounds == lastBounds_)) {
      lastBounds_ = bounds;
      Print("rect " + RectText(bounds));
      PrintControls(*this, "", {L"installPage", L"closebtn", L"opt_custom"});
    }
    tk::Control* hot = HotControl();
    if (hot != lastHot_) {
      lastHot_ = hot;
      Print("hot " + (hot && !hot->Name().empty() ? WideToUtf8(hot->Name()) : std::string("-")));
    }
    Host()->PostDelayed(tk::BindWeak(GetWeakPtr(), [this] { Poll(); }), 50);
  }

  tk::Platform& platform_;
  tk::Toolkit& toolkit_;
  tk::MessageLoop& loop_;
  std::wstring layout_;
  bool exitAfterPaint_;
  bool painted_ = false;
  bool quitConfirmed_ = false;
  tk::WeakPtr<tk::Window> popup_;
  tk::Rect lastBounds_;
  tk::Control* lastHot_ = nullptr;
  tk::WeakPtrFactory<InstallerProbe> weakFactory_{this};
};

PopupProbe::PopupProbe(InstallerProbe* owner) : owner_(owner->GetWeakPtr()) {}

void PopupProbe::OnWindowInit() {
  if (tk::Control* title = FindControl(L"title")) title->SetText(L"您确定要退出安装吗？");
  Root()->AttachBubbledEvent(tk::EventType::kClick, [this](const tk::EventArgs& args) {
    Print("popup click " + WideToUtf8(args.senderName));
    if (args.senderName == L"closebtn" || args.senderName == L"btn_cancel") {
      Close(0);
    } else if (args.senderName == L"btn_ok") {
      Close(1);
      if (owner_) owner_->ConfirmQuit();
    }
    return true;
  });
}

void PopupProbe::OnPainted() {
  if (painted_) return;
  painted_ = true;
  Host()->PostDelayed(tk::BindWeak(GetWeakPtr(), [this] {
    Print("popup painted");
    Print("popup rect " + RectText(Host()->Bounds()));
    PrintControls(*this, "popup ", {L"closebtn", L"btn_ok", L"btn_cancel"});
  }), 0);
}

void PopupProbe::OnFinalMessage() {
  Print("popup closed");
  if (owner_) owner_->PopupGone();
  delete this;
}

}  // namespace

int main(int argc, char** argv) {
  bool exitAfterPaint = false;
  std::wstring layout = L"controls.xml";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--exit-after-paint") == 0) exitAfterPaint = true;
    if (std::strcmp(argv[i], "--missing-layout") == 0) layout = L"missing.xml";
  }

  std::unique_ptr<tk::Platform> platform = tk::CreatePlatform();
  if (!platform->Initialize()) return 0;  // no display: said so already
  std::unique_ptr<tk::MessageLoop> loop = platform->CreateUiLoop();
  {
    tk::Toolkit toolkit(platform->Services());
    std::string_view zip = LoadProgramResource(ProgramResource::kSkinPackage);
    toolkit.OpenPackageFromMemory(zip.data(), zip.size(), "");
    toolkit.Startup(L"", L"themes\\default", L"lang\\zh_CN");

    auto* window = new InstallerProbe(*platform, toolkit, *loop, layout, exitAfterPaint);
    tk::WeakPtr<tk::Window> alive = window->GetWeakPtr();
    if (!window->Create(toolkit, nullptr, {L"gui_probe -安装程序", 0x00CE0000, 0, true, {}})) {
      delete window;
      Print("create failed");
      return 1;
    }
    window->SetIcon(108);
    window->CenterWindow();
    window->ShowWindow(true, true);
    loop->Run();
    if (alive) delete window;  // left early (--exit-after-paint)
    toolkit.Shutdown();
  }
  loop.reset();
  platform->Shutdown();
  return 0;
}
