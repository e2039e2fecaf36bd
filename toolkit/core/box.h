// Containers: VBox stacks its visible children top to bottom, HBox left to
// right. Each child's length along the box is fixed, a share of the free
// space ("stretch") or its content size ("auto"); invisible children take
// no space.
#pragma once

#include <memory>
#include <vector>

#include "toolkit/core/control.h"

namespace tk {

class Box : public Control {
 public:
  int ChildCount() const override { return static_cast<int>(children_.size()); }
  Control* ChildAt(int index) const override;
  // Takes ownership; the child joins this control's window.
  void Add(std::unique_ptr<Control> child);
  void AttachSite(ControlSite* site) override;
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  void SetPadding(const Rect& padding) { padding_ = padding; }
  Control* FindControlAt(Point p) override;

 protected:
  void PaintChildren(DrawList& out) override;
  std::vector<Control*> VisibleChildren() const;

  Rect padding_;
  std::vector<std::unique_ptr<Control>> children_;
};

class VBox : public Box {
 public:
  std::wstring TypeName() const override { return L"VBox"; }
  void SetPos(const Rect& rect) override;
  Size EstimateSize(Size available) override;
};

class HBox : public Box {
 public:
  std::wstring TypeName() const override { return L"HBox"; }
  void SetPos(const Rect& rect) override;
  Size EstimateSize(Size available) override;
};

}  // namespace tk
