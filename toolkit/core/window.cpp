/*
 * Runs one skin window: builds its controls from a layout file, puts them in a shadow frame and
 * connects them to a platform host. Input reaches the mouse and key methods, which pass it to the
 * hot, captured or focused control. Changes go through NeedUpdate, and the layout itself waits
 * until EnsureLayout is called before painting or hit testing. Closing runs through
 * DeliverMessage, where the program may refuse it. Create comes first, as it sets the toolkit that
 * resource and image calls rely on.
 */
#include "toolkit/core/window.h"

#include <algorithm>

#include "toolkit/core/global_resources.h"
#include "toolkit/core/layout_builder.h"
#include "toolkit/core/skin_path.h"
#include "toolkit/core/skin_xml.h"
#include "toolkit/core/toolkit.h"

namespace tk {

namespace {

constexpr int kFadeSteps = 10;
const wchar_t kShadowImage[] = L"file='../public/bk/bk_shadow.png' corner='30,30,30,30'";

// A parent is visited before its children, hidden controls included. FindControl and
// PressCloseCross depend on this order when a name occurs more than once.
void ForEachControl(Control* c, const std::function<void(Control*)>& fn) {
  if (!c) return;
  fn(c);
  for (int i = 0; i < c->ChildCount(); ++i) ForEachControl(c->ChildAt(i), fn);
}

}  // namespace

Window::Window() = default;

Window::~Window() {
  // The pointers into the tree are cleared and the site detached before the controls are
  // destroyed, so that they no longer refer to a window that is going away.
  hot_ = captured_ = focused_ = nullptr;
  if (frame_) frame_->AttachSite(nullptr);
  frame_.reset();
}

// The window deletes itself, so it must have been made with new, and nothing may touch it after
// this call.
void Window::OnFinalMessage() { delete this; }

Window* Window::Owner() const { return owner_.get(); }

bool Window::Create(Toolkit& toolkit, Window* owner, const WindowCreateParams& params) {
  toolkit_ = &toolkit;
  // Held weakly, so Owner() gives null once the owner has been deleted.
  owner_ = owner ? owner->GetWeakPtr() : nullptr;
  dialog_ = owner != nullptr;
  skinFolderPath_ = SkinFolderPath(toolkit.ResourceRoot(), SkinFolder());
  const std::wstring layoutPath = skinFolderPath_ + SkinFile();

  std::unique_ptr<SkinXmlElement> xml;
  if (auto bytes = toolkit.ReadSkinFile(layoutPath)) xml = ParseSkinXml(*bytes);
  std::unique_ptr<Control> root;
  if (xml) {
    // Applied before the frame is built, because the frame takes its size from the "size"
    // attribute.
    for (const auto& [name, value] : xml->attributes) ApplyWindowAttribute(name, value);
    // The first child element that names a control is the root.
    for (const SkinXmlElement& child : xml->children) {
      if ((root = BuildControlTree(child, this))) break;
    }
  }
  // A missing file, malformed XML and a layout without a usable control all end here.
  if (!root) {
    if (ErrorReporter* errors = toolkit.Services().errors)
      errors->ReportError(L"Duilib", L"Failed to load xml file " + layoutPath);
    return false;
  }

  // The shadow frame: 14 pixels around the root, drawn from a nine-slice
  // image, and the root's corners rounded.
  frame_ = std::make_unique<VBox>();
  frame_->AttachSite(this);
  frame_->SetPadding({kShadowMargin, kShadowMargin, kShadowMargin, kShadowMargin});
  frame_->SetAttribute(L"bkimage", kShadowImage);
  // A layout size of 300,200 with the margin of 14 gives a frame of 328 by 228.
  frame_->SetFixedWidth(initialSize_.width + 2 * kShadowMargin);
  frame_->SetFixedHeight(initialSize_.height + 2 * kShadowMargin);
  if (root->BorderRound().width == 0 && root->BorderRound().height == 0)
    root->SetBorderRound({3, 3});
  // The plain pointer is taken before ownership moves to the frame; afterwards `root` is empty.
  root_ = root.get();
  frame_->Add(std::move(root));
  windowSize_ = {initialSize_.width + 2 * kShadowMargin, initialSize_.height + 2 * kShadowMargin};

  WindowHostFactory* factory = toolkit.Services().hosts;
  host_ = factory ? factory->CreateHost(*this, owner, params) : nullptr;
  if (!host_) return false;
  Rect bounds = params.rect;
  // An empty rectangle supplies only the position, and the layout supplies the size. Any other
  // rectangle sets the whole window size, shadow included.
  if (bounds.IsEmpty())
    bounds = RectFromXYWH(bounds.left, bounds.top, windowSize_.width, windowSize_.height);
  else
    windowSize_ = {bounds.Width(), bounds.Height()};
  host_->SetBounds(bounds);
  title_ = params.title;
  if (!params.title.empty()) host_->SetTitle(params.title);
  needLayout_ = true;
  // Called last, so the program finds the controls, the host and the title in place.
  OnWindowInit();
  return true;
}

void Window::ApplyWindowAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"size") {
    Size s = ParsePair(value);
    initialSize_ = {std::max(0, s.width), std::max(0, s.height)};
  } else if (name == L"caption") {
    caption_ = ParseRect(value);
  }
}

void Window::CenterWindow() {
  if (!host_) return;
  Rect mine = host_->Bounds();
  Rect work = host_->WorkArea();
  Window* owner = Owner();
  Rect around = work;
  // A minimised owner gives no useful position, so the work area is used instead.
  if (owner && owner->host_ && !owner->host_->IsMinimized()) around = owner->host_->Bounds();
  int w = mine.Width(), h = mine.Height();
  // An owner from 100 to 500 and a window 300 wide give 100 + (400 - 300) / 2 = 150.
  int x = around.left + (around.Width() - w) / 2;
  int y = around.top + (around.Height() - h) / 2;
  // Keep it inside the work area; the top-left corner wins when too big.
  x = std::max(work.left, std::min(x, work.right - w));
  y = std::max(work.top, std::min(y, work.bottom - h));
  host_->SetBounds(RectFromXYWH(x, y, w, h));
}

void Window::ShowWindow(bool show, bool takeFocus) {
  if (host_) host_->Show(show, takeFocus);
}

// Modal means that the owner's host is disabled; this method runs no message loop of its own.
// ReleaseModalOwner enables the owner again.
void Window::ShowModal() {
  if (!host_) return;
  if (Window* owner = Owner()) {
    if (owner->host_) owner->host_->Enable(false);
  }
  modal_ = true;
  // A popup opened from the keyboard shows where its focus is at once.
  if (Window* owner = Owner()) focusVisible_ = owner->focusVisible_;
  host_->Show(true, true);
}

void Window::ReleaseModalOwner() {
  if (!modal_) return;
  // Close, DeliverMessage and OnDestroyed may all call this for one window, and clearing the flag
  // first makes the later calls do nothing.
  modal_ = false;
  if (Window* owner = Owner()) {
    if (owner->host_) {
      owner->host_->Enable(true);
      owner->host_->Focus();
    }
  }
}

// Does not close at once: it posts the close message with `result`, so the caller can finish its
// work first. Further calls are ignored while closing.
void Window::Close(int result) {
  if (!host_ || destroyed_ || closing_) return;
  closing_ = true;
  // The owner is enabled before this window disappears. On Windows, activation would otherwise
  // pass to some other window.
  ReleaseModalOwner();
  const WindowMessage message{kCloseMessage, static_cast<std::uintptr_t>(result), 0};
  // Bound weakly, because the window may be deleted before the delay is over.
  Task deliver = BindWeak(GetWeakPtr(), [this, message] { DeliverMessage(message); });
  if (toolkit_->Services().settings.fadeOnClose) {
    FadeStep(1);
    host_->PostDelayed(std::move(deliver), kCloseFadeMs);
  } else {
    host_->PostDelayed(std::move(deliver), 0);
  }
}

void Window::FadeStep(int step) {
  // `closing_` is cleared when the program refuses to close, which also stops the fade steps still
  // waiting.
  if (!closing_ || !frame_ || destroyed_) return;
  // Integer steps from opaque to clear: step 1 gives 255 - 25 = 230, step 5 gives 128 and step 10
  // gives 0.
  frame_->SetAlpha(static_cast<std::uint8_t>(255 - 255 * std::min(step, kFadeSteps) / kFadeSteps));
  // Step 1 runs at once, so step 10 is due after nine tenths of kCloseFadeMs, before the close
  // message.
  if (step < kFadeSteps)
    host_->PostDelayed(BindWeak(GetWeakPtr(), [this, step] { FadeStep(step + 1); }),
                       kCloseFadeMs / kFadeSteps);
}

void Window::SetIcon(int resourceId) {
  if (host_) host_->SetIcon(resourceId);
}

void Window::SetTitle(const std::wstring& title) {
  title_ = title;
  if (host_) host_->SetTitle(title);
  // A null control stands for the window itself.
  if (accessibility_) accessibility_->OnAccessibleEvent(nullptr, AccessibleEvent::kNameChanged);
}

std::intptr_t Window::DeliverMessage(const WindowMessage& message) {
  if (destroyed_) return 0;
  std::intptr_t result = 0;
  // The program sees the message first; if it handles it, the default action below is skipped.
  if (HandleWindowMessage(message, result)) {
    if (message.code == kCloseMessage && closing_) {
      // The program kept the window: undo the fade.
      closing_ = false;
      if (frame_) frame_->SetAlpha(255);
    }
    return result;
  }
  if (message.code == kCloseMessage) {
    ReleaseModalOwner();
    // No member is used after this call, since destroying the host may end the window's life.
    if (host_) host_->Destroy();
  }
  return 0;
}

// Delivered directly, without a fade and without setting `closing_`.
void Window::OnCloseRequest() { DeliverMessage({kCloseMessage, 0, 0}); }

void Window::OnDestroyed() {
  // Covers a window destroyed without Close, whose owner would otherwise stay disabled.
  ReleaseModalOwner();
  destroyed_ = true;
  hot_ = captured_ = focused_ = nullptr;
}

Control* Window::FindControl(const std::wstring& name) const {
  Control* found = nullptr;
  // The walk does not stop at a match, so the last control with the name wins.
  ForEachControl(root_, [&](Control* c) {
    if (c->Name() == name) found = c;
  });
  return found;
}

void Window::OnResized(Size windowSize) {
  if (windowSize == windowSize_) return;
  windowSize_ = windowSize;
  NeedUpdate();
}

void Window::EnsureLayout() {
  if (!needLayout_ || !frame_) return;
  // Cleared before the layout runs, so a request made during it is kept for the next pass.
  needLayout_ = false;
  frame_->SetPos({0, 0, windowSize_.width, windowSize_.height});
}

void Window::Paint(DrawList& out) {
  EnsureLayout();
  if (frame_) frame_->Paint(out);
  // Drawn after the frame so that the ring lies on top of the controls.
  PaintFocusRing(out);
  OnPainted();
}

HitArea Window::HitTest(Point p) {
  EnsureLayout();
  if (!frame_ || !Rect{0, 0, windowSize_.width, windowSize_.height}.Contains(p))
    return HitArea::kNowhere;
  if (!root_) return HitArea::kClient;
  const Rect& r = root_->GetPos();
  // Left, top and right are insets from the root's edges, but bottom is measured from the root's
  // top. A root at 14,14,314,214 with caption "0,0,0,36" gives a strip from 14,14 to 314,50.
  Rect drag{r.left + caption_.left, r.top + caption_.top, r.right - caption_.right,
            r.top + caption_.bottom};
  if (!drag.Contains(p)) return HitArea::kClient;
  Control* under = frame_->FindControlAt(p);
  // Keeps such controls clickable although they lie inside the caption.
  if (under && under->ExcludedFromDrag()) return HitArea::kClient;
  return HitArea::kCaption;
}

void Window::OnMouseMove(Point p) {
  if (destroyed_ || !frame_) return;
  EnsureLayout();
  Control* under = frame_->FindControlAt(p);
  // A disabled control counts as nothing under the pointer.
  if (under && !under->IsEnabled()) under = nullptr;
  if (captured_) {
    // While pressed, only the pressed control is hot, and only over itself.
    Control* want = (under == captured_) ? captured_ : nullptr;
    if (want != hot_) {
      if (hot_) hot_->OnMouseLeave();
      hot_ = want;
      if (hot_) hot_->OnMouseEnter();
    }
    // Tested again because the enter and leave calls may have removed the control, which clears
    // `captured_`.
    if (captured_) captured_->OnMouseMove(p);
    return;
  }
  if (under != hot_) {
    if (hot_) hot_->OnMouseLeave();
    hot_ = under;
    if (host_) {
      host_->SetCursor(hot_ ? hot_->Cursor() : CursorType::kArrow);
      host_->ShowToolTip(hot_ ? hot_->ToolTip() : std::wstring(),
                         hot_ ? hot_->GetPos() : Rect{});
    }
    // The cursor and tooltip calls come before this one, and `hot_` is already set when the
    // control is told.
    if (hot_) hot_->OnMouseEnter();
  }
  if (hot_) hot_->OnMouseMove(p);
}

void Window::OnMouseDown(Point p) {
  if (destroyed_ || !frame_) return;
  if (host_ && !host_->IsEnabled()) return;
  if (focusVisible_) {
    focusVisible_ = false;
    NeedUpdate();
  }
  // Brings the hot control up to date even if no move came before the press.
  OnMouseMove(p);
  if (HitTest(p) == HitArea::kCaption) {
    if (host_) host_->BeginMoveDrag(p);
    return;
  }
  Control* under = frame_->FindControlAt(p);
  if (!under || !under->IsEnabled()) return;
  // Set before the control is told, so that removing the control in its handler also clears the
  // capture.
  captured_ = under;
  if (host_) host_->ShowToolTip(std::wstring(), Rect{});
  under->OnMouseDown(p);
}

void Window::OnMouseUp(Point p) {
  if (destroyed_ || !captured_) return;
  Control* target = captured_;
  // The capture ends before the handler runs, so moves that the handler causes are treated as
  // ordinary ones.
  captured_ = nullptr;
  Control* under = frame_->FindControlAt(p);
  // Bound to the window: a click handler may start closing it, never
  // delete it, so the window is still here afterwards.
  target->OnMouseUp(p, under == target);
  // During the press only the pressed control could be hot, so the control now under the pointer
  // is worked out again.
  if (!destroyed_) OnMouseMove(p);
}

void Window::OnMouseLeave() {
  // A press outlives leaving the window and waits for the release.
  if (captured_ || !hot_) return;
  hot_->OnMouseLeave();
  hot_ = nullptr;
  if (host_) host_->ShowToolTip(std::wstring(), Rect{});
}

void Window::OnMouseWheel(Point p, int delta) {
  if (destroyed_ || !frame_) return;
  EnsureLayout();
  // The innermost control is asked first, then its parents, until one uses the wheel.
  for (Control* c = frame_->FindControlAt(p); c; c = c->Parent())
    if (c->OnMouseWheel(delta)) return;
}

bool Window::OnKeyDown(Key key, bool shift) {
  if (destroyed_ || closing_ || !frame_) return false;
  if (host_ && !host_->IsEnabled()) return false;
  if (key == Key::kOther) return false;
  EnsureLayout();
  if (!focusVisible_) {
    focusVisible_ = true;
    NeedUpdate();
  }
  // A focus left on a page that has since been hidden no longer counts.
  if (focused_ && !focused_->IsShown()) SetFocusedControl(nullptr);
  switch (key) {
    case Key::kTab:
      MoveFocus(!shift);
      return true;
    case Key::kEscape:
      PressCloseCross();
      return true;
    default:
      break;
  }
  if (!focused_) return false;
  const bool used = focused_->OnKeyDown(key);
  // The key may have switched the page under the focus (a "back" or
  // "next" button): the focus goes on with the new page's first stop.
  if (used && !destroyed_ && !closing_ && focused_ && !focused_->IsShown()) {
    SetFocusedControl(nullptr);
    MoveFocus(true);
  }
  return used;
}

std::vector<Control*> Window::TabStops() const {
  std::vector<Control*> stops;
  std::function<void(Control*)> walk = [&](Control* c) {
    // A hidden control takes its whole subtree out of the tab order.
    if (!c || !c->IsVisible()) return;
    if (c->IsTabStop()) stops.push_back(c);
    for (int i = 0; i < c->ChildCount(); ++i) walk(c->ChildAt(i));
  };
  walk(root_);
  return stops;
}

void Window::MoveFocus(bool forward) {
  std::vector<Control*> stops = TabStops();
  if (stops.empty()) {
    SetFocusedControl(nullptr);
    return;
  }
  auto at = std::find(stops.begin(), stops.end(), focused_);
  std::size_t next;
  // With no focus among the stops, Tab starts at the first and Shift+Tab at the last.
  if (at == stops.end()) {
    next = forward ? 0 : stops.size() - 1;
  } else {
    std::size_t i = static_cast<std::size_t>(at - stops.begin());
    // Adding the size before subtracting keeps the unsigned index from wrapping: with three stops,
    // going back from 0 gives (0 + 2) % 3 = 2.
    next = forward ? (i + 1) % stops.size() : (i + stops.size() - 1) % stops.size();
  }
  SetFocusedControl(stops[next]);
  NeedUpdate();
}

void Window::PressCloseCross() {
  // The same click a mouse user makes on the cross, so the program's
  // handlers decide (the quit popup, cancelling a popup).
  Control* cross = nullptr;
  ForEachControl(root_, [&](Control* c) {
    // Takes the first shown match, unlike FindControl, so a cross on a hidden page is passed over.
    if (!cross && c->Name() == kCloseButtonName && c->IsShown()) cross = c;
  });
  if (cross) cross->DoDefaultAction();
  else OnCloseRequest();
}

void Window::PaintFocusRing(DrawList& out) {
  if (!focusVisible_ || !focused_ || !focused_->IsShown() || closing_) return;
  // Just outside the control, so the control's own look stays untouched.
  constexpr int kGap = 2, kWidth = 2;
  constexpr Color kRingColor = 0xFF1A5FD0;
  const Rect& r = focused_->GetPos();
  constexpr int kOut = kGap + kWidth;
  // Gap and width together move the edges out by 4: a control from 100 to 180 gets a ring from 96
  // to 184.
  Rect ring{r.left - kOut, r.top - kOut, r.right + kOut, r.bottom + kOut};
  out.push_back(BorderOp{ring, {kWidth, kWidth, kWidth, kWidth}, {6, 6}, kRingColor});
}

GlobalResources& Window::Resources() { return toolkit_->Resources(); }

TextMetrics& Window::Metrics() { return toolkit_->Metrics(); }

std::shared_ptr<const DecodedImage> Window::LoadImage(const std::wstring& name) {
  // The double-size image is preferred from a scale of 1.5 on; 1.25 still uses the normal one.
  return toolkit_->LoadImage(ResolveImagePath(skinFolderPath_, name), scale_ >= 1.5 ? 2 : 1);
}

void Window::SetScale(double scale) {
  if (scale <= 0 || scale == scale_) return;
  scale_ = scale;
  NeedUpdate();
}

void Window::NeedUpdate() {
  // Only marks the layout as stale, so several changes in a row cost one layout pass.
  needLayout_ = true;
  if (host_ && !destroyed_) host_->Invalidate({0, 0, windowSize_.width, windowSize_.height});
}

void Window::SetFocusedControl(Control* control) {
  if (focused_ != control) {
    Control* old = focused_;
    // Set before the notifications, so handlers already see the new focus. The old control is told
    // first.
    focused_ = control;
    if (old) {
      old->OnFocusChanged(false);
      old->RaiseEvent(EventType::kKillFocus);
      OnAccessibleEvent(old, AccessibleEvent::kStateChanged);
    }
    if (control) {
      control->OnFocusChanged(true);
      control->RaiseEvent(EventType::kSetFocus);
      OnAccessibleEvent(control, AccessibleEvent::kFocus);
    }
  }
  // Runs even if the control already had the focus, since the host may have lost its own.
  if (host_ && control) host_->Focus();
}

void Window::PostDelayed(Task task, int delayMs) {
  if (host_ && !destroyed_) host_->PostDelayed(std::move(task), delayMs);
}

void Window::OnUnhandledEvent(const EventArgs& args) {
  // Default actions for the standard window buttons, for clicks only.
  if (args.type != EventType::kClick || !host_) return;
  // Only the control that FindControl returns for the name counts.
  if (args.sender != FindControl(args.senderName)) return;
  if (args.senderName == kCloseButtonName) Close(1);
  else if (args.senderName == L"minbtn") host_->SendSystemCommand(SystemCommand::kMinimize);
  else if (args.senderName == L"maxbtn") host_->SendSystemCommand(SystemCommand::kMaximize);
  else if (args.senderName == L"restorebtn") host_->SendSystemCommand(SystemCommand::kRestore);
}

std::vector<Control*> Window::AccessibleControls() const {
  std::vector<Control*> controls;
  ForEachControl(root_, [&](Control* c) {
    if (c->Role() != AccessibleRole::kNone) controls.push_back(c);
  });
  return controls;
}

bool Window::DoAccessibleAction(Control* control) {
  // Follows the keyboard's rules, so a window disabled by a modal popup refuses the action.
  if (!control || destroyed_ || closing_ || (host_ && !host_->IsEnabled())) return false;
  return control->DoDefaultAction();
}

void Window::OnAccessibleEvent(Control* control, AccessibleEvent event) {
  if (!accessibility_ || destroyed_) return;
  // Other events concern one control, which must not be null here.
  if (event != AccessibleEvent::kShowingChanged) {
    if (control->Role() != AccessibleRole::kNone) accessibility_->OnAccessibleEvent(control, event);
    return;
  }
  // A page shown or hidden: every exposed control inside it changes.
  ForEachControl(control, [&](Control* c) {
    if (c->Role() != AccessibleRole::kNone) accessibility_->OnAccessibleEvent(c, event);
  });
}

void Window::OnControlRemoved(Control* control) {
  // Only the exact control is matched, so removing a subtree takes a call for each control in it.
  if (hot_ == control) hot_ = nullptr;
  if (captured_ == control) captured_ = nullptr;
  if (focused_ == control) focused_ = nullptr;
}

}  // namespace tk
