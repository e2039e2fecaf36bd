/*
 * Holds child controls and computes their rectangles for vertical and horizontal stacking with one
 * shared algorithm, switched by a `vertical` flag. SetPos passes the visible children and the
 * padded content area to Arrange, which measures them, shares out the free space and calls SetPos
 * on each, so nested boxes are laid out recursively. EstimateSize goes the other way and derives
 * the box's own size from its children. Painting walks the children front to back in list order
 * and hit testing walks them in reverse.
 */
#include "toolkit/core/box.h"

#include <algorithm>

namespace tk {

Control* Box::ChildAt(int index) const {
  if (index < 0 || index >= ChildCount()) return nullptr;
  return children_[static_cast<size_t>(index)].get();
}

void Box::Add(std::unique_ptr<Control> child) {
  child->SetParent(this);
  // site_ is still null when the box itself is not in a window yet; the box's own AttachSite
  // passes the site on to the children later.
  child->AttachSite(site_);
  children_.push_back(std::move(child));
  NeedUpdate();
}

void Box::AttachSite(ControlSite* site) {
  Control::AttachSite(site);
  for (auto& child : children_) child->AttachSite(site);
}

void Box::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"padding") {
    padding_ = ParseRect(value);
    NeedUpdate();
    return;
  }
  Control::SetAttribute(name, value);
}

std::vector<Control*> Box::VisibleChildren() const {
  std::vector<Control*> out;
  for (const auto& c : children_)
    if (c->IsVisible()) out.push_back(c.get());
  return out;
}

Control* Box::FindControlAt(Point p) {
  if (!visible_ || !rect_.Contains(p)) return nullptr;
  // Later children are drawn on top, so they are hit first.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it)
    if (Control* hit = (*it)->FindControlAt(p)) return hit;
  // With mouse_ off, the gaps between children give null, and a parent box then goes on to try the
  // siblings underneath.
  return mouse_ ? this : nullptr;
}

void Box::PaintChildren(DrawList& out) {
  if (children_.empty()) return;
  // Children are clipped to the box's rectangle and rounded corners, so one that is larger than
  // the box is cut off. Every push needs its matching pop below.
  out.push_back(PushClipOp{rect_, borderRound_});
  for (auto& c : children_) c->Paint(out);
  out.push_back(PopClipOp{});
}

namespace {

// Length of a child along the main axis when it is not stretched.
int MainLength(Control* c, bool vertical, Size available) {
  const Length& rule = vertical ? c->HeightRule() : c->WidthRule();
  if (rule.kind == Length::Kind::kFixed) return rule.pixels;
  // Reached for "auto" lengths only, as Arrange does not ask for the length of a stretching child
  // here.
  Size est = c->EstimateSize(available);
  return vertical ? est.height : est.width;
}

// Length across the main axis inside `room`.
int CrossLength(Control* c, bool vertical, int room, Size available) {
  const Length& rule = vertical ? c->WidthRule() : c->HeightRule();
  switch (rule.kind) {
    case Length::Kind::kFixed: return rule.pixels;
    case Length::Kind::kAuto: {
      Size est = c->EstimateSize(available);
      return vertical ? est.width : est.height;
    }
    case Length::Kind::kStretch: break;
  }
  // Stretching fills the room left by the margins; margins wider than the content give 0 rather
  // than a negative length. A fixed length is not limited to the room.
  return std::max(0, room);
}

// Lays children along one axis. `vertical` selects VBox behaviour.
void Arrange(const std::vector<Control*>& children, const Rect& content, bool vertical) {
  // The first pass adds up margins and non-stretching lengths, the second divides what is left,
  // and the third places the children. Stretching lengths cannot be known before the first pass is
  // complete.
  const int mainRoom = vertical ? content.Height() : content.Width();
  const Size available{content.Width(), content.Height()};
  int used = 0;
  int stretchCount = 0;
  std::vector<int> lengths(children.size(), 0);
  for (size_t i = 0; i < children.size(); ++i) {
    Control* c = children[i];
    const Rect& m = c->Margin();
    used += vertical ? m.top + m.bottom : m.left + m.right;
    const Length& rule = vertical ? c->HeightRule() : c->WidthRule();
    if (rule.kind == Length::Kind::kStretch) {
      ++stretchCount;
    } else {
      lengths[i] = MainLength(c, vertical, available);
      used += lengths[i];
    }
  }
  // When the fixed and auto children already overfill the box, stretching children get 0 and the
  // others keep their length and run past the content edge.
  const int free = std::max(0, mainRoom - used);
  // Integer division loses up to stretchCount - 1 pixels: 100 free pixels for three children give
  // a share of 33, and the last one gets 100 - 66 = 34.
  const int share = stretchCount ? free / stretchCount : 0;
  int stretchSeen = 0;
  for (size_t i = 0; i < children.size(); ++i) {
    const Length& rule = vertical ? children[i]->HeightRule() : children[i]->WidthRule();
    if (rule.kind != Length::Kind::kStretch) continue;
    ++stretchSeen;
    // The last stretching child takes the remainder of the division.
    lengths[i] = stretchSeen == stretchCount ? free - share * (stretchCount - 1) : share;
  }

  int cursor = vertical ? content.top : content.left;
  for (size_t i = 0; i < children.size(); ++i) {
    Control* c = children[i];
    const Rect& m = c->Margin();
    Rect r;
    if (vertical) {
      int room = content.Width() - m.left - m.right;
      int w = CrossLength(c, true, room, available);
      // With content from 0 to 200 and side margins of 10, room is 180; a centred child 100 wide
      // starts at 10 + (180 - 100) / 2 = 50.
      int x = content.left + m.left;
      if (c->HorizontalAlign() == HAlign::kCenter) x += (room - w) / 2;
      else if (c->HorizontalAlign() == HAlign::kRight) x = content.right - m.right - w;
      cursor += m.top;
      r = {x, cursor, x + w, cursor + lengths[i]};
      // Neighbouring margins add up and do not collapse: a bottom margin of 5 followed by a top
      // margin of 8 leaves a gap of 13.
      cursor += lengths[i] + m.bottom;
    } else {
      int room = content.Height() - m.top - m.bottom;
      int h = CrossLength(c, false, room, available);
      int y = content.top + m.top;
      if (c->VerticalAlign() == VAlign::kCenter) y += (room - h) / 2;
      else if (c->VerticalAlign() == VAlign::kBottom) y = content.bottom - m.bottom - h;
      cursor += m.left;
      r = {cursor, y, cursor + lengths[i], y + h};
      cursor += lengths[i] + m.right;
    }
    c->SetPos(r);
  }
}

// Content size of a box: children summed along the axis, largest across.
Size EstimateBox(const std::vector<Control*>& children, const Rect& padding, bool vertical,
                 Size available) {
  // A stretching child counts with its estimated size here, since there is no free space to share
  // yet. For a VBox with padding 5 on all sides and children of 80x20 and 120x30 without margins,
  // across is 120 and along is 50, giving 130x60.
  int along = 0, across = 0;
  for (Control* c : children) {
    const Rect& m = c->Margin();
    Size est = c->EstimateSize(available);
    int w = c->WidthRule().kind == Length::Kind::kFixed ? c->WidthRule().pixels : est.width;
    int h = c->HeightRule().kind == Length::Kind::kFixed ? c->HeightRule().pixels : est.height;
    w += m.left + m.right;
    h += m.top + m.bottom;
    along += vertical ? h : w;
    across = std::max(across, vertical ? w : h);
  }
  Size s = vertical ? Size{across, along} : Size{along, across};
  s.width += padding.left + padding.right;
  s.height += padding.top + padding.bottom;
  return s;
}

}  // namespace

void VBox::SetPos(const Rect& rect) {
  // Invisible children are left out of the layout and keep their previous rectangle until a later
  // SetPos finds them visible.
  rect_ = rect;
  Arrange(VisibleChildren(), rect.Deflate(padding_), true);
}

Size VBox::EstimateSize(Size available) {
  return EstimateBox(VisibleChildren(), padding_, true, available);
}

void HBox::SetPos(const Rect& rect) {
  rect_ = rect;
  Arrange(VisibleChildren(), rect.Deflate(padding_), false);
}

Size HBox::EstimateSize(Size available) {
  return EstimateBox(VisibleChildren(), padding_, false, available);
}

}  // namespace tk
