/*
 * Wraps text into lines, scrolls them through an optional child bar and draws the visible ones.
 * SetPos triggers Relayout, which fills the line list and gives the bar its range and place;
 * painting and key handling then rely on those results. The scroll position lives in the bar
 * alone, so without one the text stays at the top. Mouse input is forwarded to the bar by hand.
 */
#include "toolkit/core/rich_edit.h"

#include <algorithm>

#include "toolkit/core/global_resources.h"
#include "toolkit/core/text_layout.h"

namespace tk {

RichEdit::RichEdit() { cursor_ = CursorType::kIBeam; }

void RichEdit::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"font") fontId_ = value;
  else if (name == L"normaltextcolor" || name == L"textcolor") textColor_ = value;
  else if (name == L"textpadding" || name == L"inset") inset_ = ParseRect(value);
  else if (name == L"multiline") multiline_ = ParseBool(value);
  else if (name == L"readonly") readOnly_ = ParseBool(value);
  else if (name == L"rich") rich_ = ParseBool(value);
  else if (name == L"wantreturnmsg") wantReturn_ = ParseBool(value);
  else if (name == L"vscrollbar") EnableScrollBar(ParseBool(value));
  else {
    Control::SetAttribute(name, value);
    return;
  }
  // No real width equals -1, so the next Relayout wraps again even if the size is unchanged.
  // Changes to text, font or line mode need this.
  wrappedWidth_ = -1;
  NeedUpdate();
}

void RichEdit::EnableScrollBar(bool enable) {
  if (!enable) {
    scrollBar_.reset();
    return;
  }
  // Keeps an existing bar, with its position and styling, when the attribute is repeated.
  if (scrollBar_) return;
  scrollBar_ = std::make_unique<ScrollBar>();
  scrollBar_->SetParent(this);
  scrollBar_->AttachSite(site_);
  // Every vertical scroll bar takes the look of the class "vscrollbar".
  scrollBar_->SetAttribute(L"class", L"vscrollbar");
}

void RichEdit::AttachSite(ControlSite* site) {
  Control::AttachSite(site);
  // The bar is held outside any child list, so a new site has to be passed on here.
  if (scrollBar_) scrollBar_->AttachSite(site);
  wrappedWidth_ = -1;
}

void RichEdit::SetText(const std::wstring& text) {
  text_ = text;
  wrappedWidth_ = -1;
  if (scrollBar_) scrollBar_->SetScrollPos(0);
  NeedUpdate();
  NotifyAccessible(AccessibleEvent::kValueChanged);
}

std::wstring RichEdit::AccessibleName() const {
  return accessibleName_.empty() ? tooltip_ : accessibleName_;
}

unsigned RichEdit::AccessibleStates() const {
  unsigned states = Control::AccessibleStates();
  if (readOnly_) states |= kAccessibleReadOnly;
  if (multiline_) states |= kAccessibleMultiLine;
  return states;
}

// Matches the width Relayout wrapped at: the bar takes room only while the content overflows.
Rect RichEdit::TextRect() const {
  Rect r = rect_.Deflate(inset_);
  if (scrollBar_ && scrollBar_->IsNeeded()) r.right = std::max(r.left, r.right - scrollBar_->BarWidth());
  return r;
}

void RichEdit::SetPos(const Rect& rect) {
  rect_ = rect;
  Relayout();
}

// Wraps once or twice. With 20-pixel lines in a 300x200 area, 12 lines need 240, so a 16-pixel bar
// forces a second wrap at 284. The narrower text may gain lines, hence the recount before
// SetRange.
void RichEdit::Relayout() {
  if (!site_) return;
  FontSpec font = site_->Resources().Font(fontId_);
  lineHeight_ = site_->Metrics().LineHeight(font);
  Rect full = rect_.Deflate(inset_);
  auto wrapAt = [&](int width) {
    if (wrappedWidth_ == width) return;
    lines_ = multiline_ ? WrapText(text_, font, width, site_->Metrics())
                        : std::vector<std::wstring>{text_};
    wrappedWidth_ = width;
  };
  // Wrap at the full width first; when that overflows, make room for the bar.
  wrapAt(full.Width());
  int content = lineHeight_ * static_cast<int>(lines_.size());
  if (scrollBar_) {
    if (content > full.Height()) {
      wrapAt(std::max(0, full.Width() - scrollBar_->BarWidth()));
      content = lineHeight_ * static_cast<int>(lines_.size());
    }
    // Also pulls the scroll position back when the content has become shorter.
    scrollBar_->SetRange(content, full.Height());
    int w = scrollBar_->BarWidth();
    scrollBar_->SetPos({rect_.right - w, rect_.top, rect_.right, rect_.bottom});
  }
}

void RichEdit::ScrollTo(int pos) {
  if (scrollBar_) scrollBar_->SetScrollPos(pos);
}

void RichEdit::PaintText(DrawList& out) {
  if (!site_) return;
  Rect box = TextRect();
  Color color = ResolveColor(textColor_);
  if (!lines_.empty() && ColorAlpha(color)) {
    out.push_back(PushClipOp{box, {}});
    TextOp op;
    op.text = text_;
    op.font = site_->Resources().Font(fontId_);
    op.color = color;
    op.rect = box;
    op.flags = kTextLeft | kTextTop | (multiline_ ? kTextWrap : kTextSingleLine);
    op.lineHeight = lineHeight_;
    int y = box.top - ScrollPos();
    for (const std::wstring& line : lines_) {
      if (y + lineHeight_ > box.top && y < box.bottom && !line.empty())
        op.lines.push_back({line, {box.left, y}, site_->Metrics().MeasureLine(line, op.font).width});
      // Skipped and empty lines still advance y, otherwise later lines would move up.
      y += lineHeight_;
    }
    out.push_back(std::move(op));
    out.push_back(PopClipOp{});
  }
  // Painted after the clip is popped, because the bar lies outside the text rectangle.
  if (scrollBar_) scrollBar_->Paint(out);
}

void RichEdit::OnMouseDown(Point p) {
  SetFocus();
  pushed_ = true;
  if (scrollBar_) scrollBar_->PressAt(p);
}

void RichEdit::OnMouseMove(Point p) {
  if (!scrollBar_) return;
  // A drag keeps the bar hot even when the pointer strays off it.
  scrollBar_->SetHot(scrollBar_->IsDragging() || scrollBar_->GetPos().Contains(p));
  scrollBar_->DragTo(p);
}

void RichEdit::OnMouseUp(Point p, bool inside) {
  pushed_ = false;
  if (scrollBar_) {
    // Ends the drag before the hot state is set from the pointer's position, so a release
    // elsewhere lets the bar fade.
    scrollBar_->Release();
    scrollBar_->SetHot(scrollBar_->GetPos().Contains(p));
  }
}

void RichEdit::OnMouseLeave() {
  Control::OnMouseLeave();
  if (scrollBar_ && !scrollBar_->IsDragging()) scrollBar_->SetHot(false);
}

bool RichEdit::OnMouseWheel(int delta) {
  // One notch (120) scrolls three lines.
  ScrollTo(ScrollPos() - delta * 3 * lineHeight_ / 120);
  return true;
}

// Scrolling keys count as handled even at either end or without a bar; ScrollTo leaves the
// clamping to the bar.
bool RichEdit::OnKeyDown(Key key) {
  const int page = TextRect().Height();
  switch (key) {
    case Key::kUp: ScrollTo(ScrollPos() - lineHeight_); return true;
    case Key::kDown: ScrollTo(ScrollPos() + lineHeight_); return true;
    case Key::kPageUp: ScrollTo(ScrollPos() - page); return true;
    case Key::kPageDown: case Key::kSpace: ScrollTo(ScrollPos() + page); return true;
    case Key::kHome: ScrollTo(0); return true;
    case Key::kEnd: ScrollTo(scrollBar_ ? scrollBar_->MaxPos() : 0); return true;
    default: return false;
  }
}

}  // namespace tk
