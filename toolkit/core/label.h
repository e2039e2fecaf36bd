// Text controls: Label (text and/or background image), Button (reacts to
// hover and press, raises a click) and CheckBox (a button with a selected
// state and a second set of images).
#pragma once

#include "toolkit/core/control.h"

namespace tk {

class Label : public Control {
 public:
  Label();
  std::wstring TypeName() const override { return L"Label"; }
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  Size EstimateSize(Size available) override;

  unsigned TextFlags() const { return textFlags_; }
  const Rect& TextPadding() const { return textPadding_; }
  const std::wstring& FontId() const { return fontId_; }
  // The text op this control would draw now (lines laid out), or nothing
  // when there is no text. Exposed for hosts and tests.
  bool BuildTextOp(TextOp& op);

 protected:
  // A label with something to say; unnamed pictures are not exposed.
  AccessibleRole NativeRole() const override;
  void PaintText(DrawList& out) override;
  // The colour name for the current state, after the fallbacks.
  virtual std::wstring TextColorName() const;

  std::wstring fontId_;
  unsigned textFlags_;
  Rect textPadding_;
  std::wstring normalTextColor_, hotTextColor_, pushedTextColor_, disabledTextColor_;
};

class Button : public Label {
 public:
  Button();
  std::wstring TypeName() const override { return L"Button"; }
  bool ExcludedFromDrag() const override { return true; }
  // Every enabled button but the window's close cross: Esc is its key.
  bool IsTabStop() const override;
  void OnMouseUp(Point p, bool inside) override;
  // Enter and Space press the button.
  bool OnKeyDown(Key key) override;
  bool DoDefaultAction() override;

 protected:
  AccessibleRole NativeRole() const override { return AccessibleRole::kPushButton; }
  void PaintStatusImage(DrawList& out) override;
  std::wstring TextColorName() const override;
  // Called for a completed click (press and release over the control).
  virtual void Activate();
};

class CheckBox : public Button {
 public:
  std::wstring TypeName() const override { return L"CheckBox"; }
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  bool IsSelected() const { return selected_; }
  // Raises the selection event when the state changes.
  void Selected(bool selected);
  unsigned AccessibleStates() const override;

 protected:
  AccessibleRole NativeRole() const override { return AccessibleRole::kCheckBox; }
  void PaintStatusImage(DrawList& out) override;
  void Activate() override;

 private:
  bool selected_ = false;
  ImageAttribute selectedNormal_, selectedHot_, selectedPushed_, selectedDisabled_;
};

}  // namespace tk
