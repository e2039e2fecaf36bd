// A read-only multi-line text box: wrapped text, a skinned vertical scroll
// bar (thumb drag, rail click, wheel) and keyboard scrolling (arrows, Page
// Up/Down, Home/End) while it has the focus. Editing is not supported: the
// installer only shows text in it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "toolkit/core/control.h"
#include "toolkit/core/scroll_bar.h"

namespace tk {

class RichEdit : public Control {
 public:
  RichEdit();
  std::wstring TypeName() const override { return L"RichEdit"; }
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  void AttachSite(ControlSite* site) override;
  void SetPos(const Rect& rect) override;
  void SetText(const std::wstring& text) override;

  // Named by the skin or its tooltip only; the text is its value.
  std::wstring AccessibleName() const override;
  std::wstring AccessibleValue() const override { return text_; }
  unsigned AccessibleStates() const override;

  bool ExcludedFromDrag() const override { return true; }
  bool WantsFocus() const override { return true; }
  void SetRich(bool rich) { rich_ = rich; }
  bool IsRich() const { return rich_; }
  bool IsReadOnly() const { return readOnly_; }

  // nullptr when "vscrollbar" is off.
  ScrollBar* VerticalScrollBar() const { return scrollBar_.get(); }
  int ScrollPos() const { return scrollBar_ ? scrollBar_->ScrollPos() : 0; }
  void ScrollTo(int pos);
  const std::vector<std::wstring>& Lines() const { return lines_; }
  int LineHeight() const { return lineHeight_; }

  void OnMouseDown(Point p) override;
  void OnMouseMove(Point p) override;
  void OnMouseUp(Point p, bool inside) override;
  void OnMouseLeave() override;
  bool OnMouseWheel(int delta) override;
  bool OnKeyDown(Key key) override;

 protected:
  AccessibleRole NativeRole() const override { return AccessibleRole::kText; }
  void PaintText(DrawList& out) override;

 private:
  void Relayout();
  Rect TextRect() const;
  void EnableScrollBar(bool enable);

  std::wstring fontId_;
  std::wstring textColor_;
  Rect inset_;
  bool multiline_ = false;
  bool readOnly_ = false;
  bool rich_ = false;
  bool wantReturn_ = false;
  std::unique_ptr<ScrollBar> scrollBar_;
  std::vector<std::wstring> lines_;
  int lineHeight_ = 0;
  int wrappedWidth_ = -1;
};

}  // namespace tk
