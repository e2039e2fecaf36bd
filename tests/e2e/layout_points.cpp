// Prints where the named controls of the installer window and of its quit
// popup lie, page by page, so the end-to-end tests click the real window
// at the right spots without copying coordinates out of the layout files:
//
//   window W H                 the installer window, shadow margin included
//   page N NAME L T W H        a named control shown on page N (the
//                              progress page with its failure buttons,
//                              and the download's line as it shows
//                              while the package downloads)
//   popup W H / popup NAME L T W H
//
// Coordinates are relative to the window's top-left corner. Widths that
// follow a text come from a stand-in measurer, so tests aim at fixed-size
// controls or at a point well inside a text.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "sys/text.h"
#include "toolkit/core/control.h"
#include "toolkit_test_support.h"

namespace {

bool ShownOnScreen(const tk::Control* c) {
  for (; c; c = c->Parent())
    if (!c->IsVisible()) return false;
  return true;
}

void PrintNamed(const std::string& prefix, tk::Control* c) {
  if (!c) return;
  if (!c->Name().empty() && ShownOnScreen(c)) {
    tk::Rect r = c->GetPos();
    std::printf("%s%s %d %d %d %d\n", prefix.c_str(), WideToUtf8(c->Name()).c_str(), r.left, r.top,
                r.Width(), r.Height());
  }
  for (int i = 0; i < c->ChildCount(); ++i) PrintNamed(prefix, c->ChildAt(i));
}

tk::Rect Laid(tk::Window& w) {
  tk::DrawList ops;
  w.Paint(ops);
  return tktest::HostOf(w)->Bounds();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: layout_points RESOURCES_FOLDER\n");
    return 2;
  }
  tktest::TestToolkit env(std::make_unique<tktest::FolderSkinSource>(argv[1]));
  if (!env.started) return 1;
  auto* main = new tktest::TestWindow(L"tazel", L"controls.xml");
  if (!main->Create(*env.toolkit, nullptr, {L"main", 0, 0, true, {}})) return 1;
  tk::Rect bounds = Laid(*main);
  std::printf("window %d %d\n", bounds.Width(), bounds.Height());
  tk::Control* tabs = main->FindControl(L"maintab");
  // Shown after a failure, below everything else of the progress page.
  if (tk::Control* failure = main->FindControl(L"fail_buttons")) failure->SetVisible(true);
  // Shown for a full disk, below the buttons.
  if (tk::Control* change = main->FindControl(L"btn_change")) change->SetVisible(true);
  int detailPage = -1;
  tk::Control* detail = main->FindControl(L"progress_detail");
  for (int page = 0; tabs && page < tabs->ChildCount(); ++page) {
    for (int k = 0; k < tabs->ChildCount(); ++k) tabs->ChildAt(k)->SetVisible(k == page);
    Laid(*main);
    PrintNamed("page " + std::to_string(page) + " ", main->Root());
    for (tk::Control* c = detail; c; c = c->Parent())
      if (c == tabs->ChildAt(page)) detailPage = page;
  }
  // The download's line under the percentage shows only while the package
  // downloads, when the failure buttons are hidden.
  if (detail && detailPage >= 0) {
    for (int k = 0; k < tabs->ChildCount(); ++k) tabs->ChildAt(k)->SetVisible(k == detailPage);
    if (tk::Control* failure = main->FindControl(L"fail_buttons")) failure->SetVisible(false);
    detail->SetVisible(true);
    Laid(*main);
    PrintNamed("page " + std::to_string(detailPage) + " ", detail);
  }
  auto* popup = new tktest::TestWindow(L"tazel", L"popwnd.xml");
  if (!popup->Create(*env.toolkit, main, {L"info", 0, 0, true, {}})) return 1;
  bounds = Laid(*popup);
  std::printf("popup %d %d\n", bounds.Width(), bounds.Height());
  PrintNamed("popup ", popup->Root());
  std::fflush(stdout);
  // Process exit tears everything down; the windows need no orderly close.
  std::_Exit(0);
}
