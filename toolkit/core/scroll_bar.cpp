/*
 * Converts between a scroll position in content pixels and a thumb on the rail. SetScrollPos
 * clamps every move, whether from the owner, a page click or a drag. The hot look is an opacity
 * drawn over the normal images, stepped by delayed tasks when fading is on.
 */
#include "toolkit/core/scroll_bar.h"

#include <algorithm>


namespace tk {

namespace {
constexpr int kFadeStepMs = 25;
// Fading out runs 255, 191, 127, 63, 0, about 100 ms in all.
constexpr int kFadeStep = 64;  // four steps from nothing to full
}  // namespace

ScrollBar::ScrollBar() { width_ = {Length::Kind::kFixed, 16}; }

void ScrollBar::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"fadealpha") fade_ = ParseBool(value);
  else if (name == L"thumbnormalimage") thumbNormal_.Set(value);
  else if (name == L"thumbhotimage") thumbHot_.Set(value);
  else if (name == L"thumbpushedimage") thumbPushed_.Set(value);
  else if (name == L"bknormalimage") bkNormal_.Set(value);
  else if (name == L"bkhotimage") bkHot_.Set(value);
  else if (name == L"showbutton1") showButton1_ = ParseBool(value);
  else if (name == L"showbutton2") showButton2_ = ParseBool(value);
  else {
    Control::SetAttribute(name, value);
    return;
  }
  NeedUpdate();
}

void ScrollBar::SetRange(int contentHeight, int viewHeight) {
  content_ = std::max(0, contentHeight);
  view_ = std::max(0, viewHeight);
  // Clamps the old position to the new range: 800 becomes 300 when content shrinks from 1000 to
  // 500 with a view of 200.
  SetScrollPos(pos_);
}

void ScrollBar::SetScrollPos(int pos) {
  pos = std::clamp(pos, 0, MaxPos());
  if (pos == pos_) return;
  pos_ = pos;
  NeedUpdate();
}

// A 200-pixel rail showing 200 of 800 gets a 50-pixel thumb; position 300 of 600 puts it 75 down
// the remaining 150. The thumb is at least 16 pixels or its image's fixed corners, but never
// longer than the rail.
Rect ScrollBar::ThumbRect() const {
  const int rail = rect_.Height();
  if (!IsNeeded() || rail <= 0) return {};
  const Rect& c = thumbNormal_.description.corner;
  const int minThumb = std::max(16, c.top + c.bottom);
  int thumb = std::max(minThumb, static_cast<int>(static_cast<long long>(rail) * view_ / content_));
  thumb = std::min(thumb, rail);
  int top = rect_.top +
            static_cast<int>(static_cast<long long>(rail - thumb) * pos_ / std::max(1, MaxPos()));
  return {rect_.left, top, rect_.right, top + thumb};
}

void ScrollBar::SetHot(bool hot) {
  if (hot_ == hot) return;
  hot_ = hot;
  if (!fade_) {
    hotAlpha_ = hot ? 255 : 0;
    NeedUpdate();
    return;
  }
  // One chain of steps runs at a time; a change during a fade is picked up by the next step, which
  // turns around from the current opacity.
  if (!fadeRunning_ && site_) {
    fadeRunning_ = true;
    site_->PostDelayed(BindWeak(weakFactory_.GetWeakPtr(), [](ScrollBar& bar) { bar.StepFade(); }), kFadeStepMs);
  }
}

void ScrollBar::StepFade() {
  const int target = (hot_ || dragging_) ? 255 : 0;
  int a = hotAlpha_;
  a = target > a ? std::min(target, a + kFadeStep) : std::max(target, a - kFadeStep);
  hotAlpha_ = static_cast<std::uint8_t>(a);
  NeedUpdate();
  if (a != target && site_) {
    site_->PostDelayed(BindWeak(weakFactory_.GetWeakPtr(), [](ScrollBar& bar) { bar.StepFade(); }), kFadeStepMs);
  } else {
    fadeRunning_ = false;
  }
}

bool ScrollBar::PressAt(Point p) {
  if (!IsNeeded() || !rect_.Contains(p)) return false;
  Rect thumb = ThumbRect();
  if (thumb.Contains(p)) {
    dragging_ = true;
    // Remembers where the thumb was grabbed, so it doesn't jump to the pointer.
    dragOffset_ = p.y - thumb.top;
  } else if (p.y < thumb.top) {
    SetScrollPos(pos_ - view_);
  } else {
    SetScrollPos(pos_ + view_);
  }
  NeedUpdate();
  return true;
}

// Inverts ThumbRect: 75 pixels down a travel of 150 gives position 300 of 600. Results beyond the
// ends are clamped.
void ScrollBar::DragTo(Point p) {
  if (!dragging_) return;
  Rect thumb = ThumbRect();
  int travel = rect_.Height() - thumb.Height();
  if (travel <= 0) return;
  int top = p.y - dragOffset_ - rect_.top;
  SetScrollPos(static_cast<int>(static_cast<long long>(top) * MaxPos() / travel));
}

void ScrollBar::Release() {
  dragging_ = false;
  NeedUpdate();
}

void ScrollBar::PaintBackground(DrawList& out) {
  if (!IsNeeded()) return;
  Control::PaintBackground(out);
  DrawImage(out, bkNormal_);
  if (hotAlpha_ > 0) DrawImage(out, bkHot_, hotAlpha_);
}

void ScrollBar::PaintStatusImage(DrawList& out) {
  Rect thumb = ThumbRect();
  if (thumb.IsEmpty()) return;
  Rect saved = rect_;
  // DrawImage draws into rect_, so it is narrowed to the thumb and then restored.
  rect_ = thumb;
  if (dragging_ && thumbPushed_.IsSet()) {
    DrawImage(out, thumbPushed_);
  } else {
    DrawImage(out, thumbNormal_);
    if (hotAlpha_ > 0) DrawImage(out, thumbHot_, hotAlpha_);
  }
  rect_ = saved;
}

}  // namespace tk
