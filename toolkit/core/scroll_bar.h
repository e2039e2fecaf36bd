// A vertical scroll bar owned by a scrolling control (the text box). It is
// styled by attributes (usually the class "vscrollbar"): width, thumb and
// rail images, and "fadealpha", which fades the hot look in and out
// instead of switching it. No arrow buttons are drawn.
#pragma once

#include <memory>

#include "toolkit/base/weak_ptr.h"
#include "toolkit/core/control.h"

namespace tk {

class ScrollBar : public Control {
 public:
  ScrollBar();
  std::wstring TypeName() const override { return L"ScrollBar"; }
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;

  // Content and view heights in pixels; the position is kept in range.
  void SetRange(int contentHeight, int viewHeight);
  int ScrollPos() const { return pos_; }
  int MaxPos() const { return std::max(0, content_ - view_); }
  void SetScrollPos(int pos);
  bool IsNeeded() const { return content_ > view_; }
  int BarWidth() const { return width_.kind == Length::Kind::kFixed ? width_.pixels : 16; }
  Rect ThumbRect() const;

  // Input forwarded by the owner, in window pixels.
  void SetHot(bool hot);
  // Returns true when the press was on the bar.
  bool PressAt(Point p);
  void DragTo(Point p);
  void Release();
  bool IsDragging() const { return dragging_; }
  std::uint8_t HotAlpha() const { return hotAlpha_; }

 protected:
  void PaintBackground(DrawList& out) override;
  void PaintStatusImage(DrawList& out) override;

 private:
  void StepFade();
  int content_ = 0;
  int view_ = 0;
  int pos_ = 0;
  bool fade_ = false;
  bool dragging_ = false;
  int dragOffset_ = 0;
  std::uint8_t hotAlpha_ = 0;
  bool fadeRunning_ = false;
  ImageAttribute thumbNormal_, thumbHot_, thumbPushed_, bkNormal_, bkHot_;
  bool showButton1_ = true, showButton2_ = true;
  // Pending fade steps do nothing once the bar is gone.
  WeakPtrFactory<ScrollBar> weakFactory_{this};
};

}  // namespace tk
